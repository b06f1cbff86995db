# A copy that starts while the first copy has bound its guard name and does not listen on it yet
# (held there by a preloaded library, with the start-up lock; no runtime folder, so the abstract
# names guard) must not take the name for free and run on the next one, nor wait for the first as
# long as it is held: it waits for the lock a few seconds, says so, finds the name held by a copy
# of ours and ends with 0. The first, once it goes on, runs alone, and a copy started then makes it
# open its settings window.
source "$(dirname "$0")/lib.sh"
e2e_start_x
unset XDG_RUNTIME_DIR
hold_library=$NIBBLET_BUILD_DIR/tests/libhold_after_bind.so
[ -f "$hold_library" ] || fail "no $hold_library"
held=$E2E_WORK/held-after-bind

env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" LD_PRELOAD="$hold_library" \
  NIBBLET_HOLD_AFTER_BIND="$held" "$NIBBLET_BIN" \
  > "$E2E_WORK/stdout.txt" 2> "$E2E_WORK/stderr.txt" &
E2E_PID=$!
E2E_PIDS+=("$E2E_PID")
for i in $(seq 1 600); do
  [ ! -e "$held" ] || break
  kill -0 "$E2E_PID" 2>/dev/null || fail "the first copy ended before it bound a name"
  sleep 0.1
done
[ -e "$held" ] || fail "the first copy bound no guard name within 60 s"

"$NIBBLET_BIN" > "$E2E_WORK/later.txt" 2>&1 &
later=$!
E2E_PIDS+=("$later")

# The later copy must end with 0 while the first is held; starting up makes it a second pet.
give_up=$((SECONDS + 60))
while kill -0 "$later" 2>/dev/null && [ "$SECONDS" -lt "$give_up" ]; do
  [ "$(startups)" = 0 ] \
    || fail "the later copy started up beside the first (a second pet): $(cat "$E2E_WORK/later.txt")"
  sleep 0.1
done
kill -0 "$later" 2>/dev/null \
  && fail "the later copy was still running 60 s after it started (it waits for the start-up" \
    "lock as long as the first copy holds it)"
code=0
wait "$later" || code=$?
[ "$code" = 0 ] || fail "the later copy ended with $code: $(cat "$E2E_WORK/later.txt")"
lock=$HOME/.cache/com.nibblet.app.startup-guard.lock
grep -Fq "] the start-up lock $lock was held by another process for 3 s" "$E2E_LOG" \
  || fail "the debug log does not say that the start-up lock $lock was held"

rm -f "$held"
wait_for_log "startup: webview2=" 60
code=0
timeout 60 "$NIBBLET_BIN" > "$E2E_WORK/last.txt" 2>&1 || code=$?
[ "$code" = 0 ] || fail "a copy started once the first went on ended with $code: $(cat "$E2E_WORK/last.txt")"
wait_for_log "open_settings: begin" 15
[ "$(startups)" = 1 ] || fail "a second copy started up"
kill -0 "$E2E_PID" || fail "the first copy ended"
echo "guard_between_bind_and_listen: the later copy ended with 0 and the first runs alone"
