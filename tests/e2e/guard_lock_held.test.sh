# A process that holds the guard's start-up lock and does not let go keeps no later start waiting.
# First a copy stopped in the moment it took the lock (held there by a preloaded library, as Ctrl-Z
# or a debugger would stop it): the next copy waits a few seconds, says so in the debug log and
# starts up; a copy started after it ends with 0; the stopped copy, once it goes on, finds the
# running one, makes it open its settings window and ends with 0. Then the same with a shell that
# holds the lock file.
source "$(dirname "$0")/lib.sh"
e2e_start_x
hold_library=$NIBBLET_BUILD_DIR/tests/libhold_after_bind.so
[ -f "$hold_library" ] || fail "no $hold_library"
held=$E2E_WORK/held-with-lock

env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" LD_PRELOAD="$hold_library" \
  NIBBLET_HOLD_AFTER_LOCK="$held" "$NIBBLET_BIN" > "$E2E_WORK/stopped.txt" 2>&1 &
stopped=$!
E2E_PIDS+=("$stopped")
for i in $(seq 1 600); do
  [ ! -e "$held" ] || break
  kill -0 "$stopped" 2>/dev/null \
    || fail "the first copy ended before it took the start-up lock: $(cat "$E2E_WORK/stopped.txt")"
  sleep 0.1
done
[ -e "$held" ] || fail "the first copy took no start-up lock within 60 s"
lock=$(ls "$XDG_RUNTIME_DIR"/com.nibblet.app.startup-guard-*.lock)
notice="the start-up lock $lock was held by another process for 3 s; taking the single-instance guard without it"

# expect_start_up WHAT: a copy started while the lock is held (E2E_PID) starts up and says in the
# debug log why it took the guard without the lock.
expect_start_up() {
  local give_up=$((SECONDS + 60))
  env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" "$NIBBLET_BIN" \
    > "$E2E_WORK/stdout.txt" 2> "$E2E_WORK/stderr.txt" &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
  while [ "$SECONDS" -lt "$give_up" ]; do
    [ "$(startups)" = 0 ] || break
    kill -0 "$E2E_PID" 2>/dev/null || fail "$1: the copy ended: $(cat "$E2E_WORK/stderr.txt")"
    sleep 0.1
  done
  [ "$(startups)" = 1 ] || fail "$1: the copy had not started up 60 s later" \
    "(it waits for the start-up lock as long as another process holds it)"
  grep -Fq "] $notice" "$E2E_LOG" || fail "$1: the debug log does not say: $notice"
}

# expect_second_copy WHAT: a copy started now ends with 0, and no second pet starts up.
expect_second_copy() {
  local code=0
  timeout 60 "$NIBBLET_BIN" > "$E2E_WORK/later.txt" 2>&1 || code=$?
  [ "$code" -ne 124 ] || fail "$1: the later copy was still running after 60 s"
  [ "$code" = 0 ] || fail "$1: the later copy ended with $code: $(cat "$E2E_WORK/later.txt")"
  [ "$(startups)" = 1 ] || fail "$1: a second copy started up"
}

expect_start_up "a copy stopped with the lock"
expect_second_copy "a copy stopped with the lock"
wait_for_count "open_settings: begin" 1 15

# The stopped copy goes on: it finds the running copy and ends with 0.
running=$E2E_PID
E2E_PID=$stopped
rm -f "$held"
wait_for_exit 60
E2E_PID=$running
E2E_PIDS+=("$running")
[ "$E2E_CODE" = 0 ] || fail "the stopped copy ended with $E2E_CODE: $(cat "$E2E_WORK/stopped.txt")"
[ "$(startups)" = 1 ] || fail "the stopped copy started up beside the running one (a second pet)"
wait_for_count "open_settings: begin" 2 15
kill -0 "$E2E_PID" || fail "the running copy ended"

# Any process that holds the lock file: here a shell, which holds it until it is ended.
e2e_stop
holding=$E2E_WORK/shell-holds-lock
(
  exec 9<> "$lock"
  flock 9
  touch "$holding"
  exec sleep 600
) &
E2E_PIDS+=("$!")
for i in $(seq 1 100); do
  [ ! -e "$holding" ] || break
  sleep 0.1
done
[ -e "$holding" ] || fail "the shell did not take the start-up lock within 10 s"
expect_start_up "a shell holding the lock"
expect_second_copy "a shell holding the lock"
echo "guard_lock_held: with the start-up lock held, one copy started up and later ones ended with 0"
