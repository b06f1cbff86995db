# The single-instance guard holds whatever an old run or another user left behind: lock and FIFO
# names planted as links, a runtime folder that is not writable or not set, no session bus, the
# socket of a run that was killed. Five more copies each signal the first and end with 0 at once;
# the first keeps running and opens its settings window. Another local user who holds every
# abstract name of the guard cannot keep the program from starting: with a private runtime folder
# the guard works as ever, without one the program starts unguarded and says so once.
source "$(dirname "$0")/lib.sh"
e2e_start_x
squatter_bin=$NIBBLET_BUILD_DIR/tests/guard_squatter
[ -x "$squatter_bin" ] || fail "no $squatter_bin"

uid=$(id -u)
ln -s /nonexistent "$XDG_RUNTIME_DIR/com.nibblet.app.startup-guard-$uid"
ln -s /dev/null "$XDG_RUNTIME_DIR/com.nibblet.app.open-settings-$uid"
chmod 500 "$XDG_RUNTIME_DIR"

# later_copies_end ROW: five copies, each must end with 0 while the first runs on.
later_copies_end() {
  local copy code
  for copy in 1 2 3 4 5; do
    set +e
    timeout 20 "$NIBBLET_E2E_BIN" > /dev/null 2>&1
    code=$?
    set -e
    [ "$code" -eq 0 ] || fail "$1: copy $copy ended with $code"
  done
  kill -0 "$E2E_PID" || fail "$1: the first copy ended"
  wait_for_log "open_settings: begin" 10
}

# stop_first_copy: ends the first copy (the squatter, when there is one, runs on).
SQUATTER_PID=""
stop_first_copy() {
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=(${SQUATTER_PID:+"$SQUATTER_PID"})
  rm -f "$E2E_LOG"
}

export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main"
e2e_start "$NIBBLET_E2E_BIN"
later_copies_end "planted links, runtime folder not writable"
stop_first_copy
chmod 700 "$XDG_RUNTIME_DIR"

# A run killed outright leaves its socket in the runtime folder: the next start replaces it.
e2e_start "$NIBBLET_E2E_BIN"
kill -KILL "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
rm -f "$E2E_LOG"
e2e_start "$NIBBLET_E2E_BIN"
later_copies_end "socket of a killed run"
stop_first_copy

# No runtime folder at all (and still no session bus): the display names the session.
saved_runtime_folder=$XDG_RUNTIME_DIR
unset XDG_RUNTIME_DIR
e2e_start "$NIBBLET_E2E_BIN"
later_copies_end "no runtime folder"
stop_first_copy

# start_squatter: another user takes every abstract name the program would try in this
# environment, and holds them until it is ended.
start_squatter() {
  [ -z "$SQUATTER_PID" ] || { kill "$SQUATTER_PID"; wait "$SQUATTER_PID" 2>/dev/null || true; }
  "$squatter_bin" "$E2E_OTHER_USER" > "$E2E_WORK/squatter.txt" &
  SQUATTER_PID=$!
  E2E_PIDS+=("$SQUATTER_PID")
  local i
  for i in $(seq 1 100); do
    grep -q ready "$E2E_WORK/squatter.txt" 2>/dev/null && return 0
    kill -0 "$SQUATTER_PID" 2>/dev/null || fail "the squatter ended"
    sleep 0.1
  done
  fail "the squatter did not get ready"
}
e2e_other_user

# Every abstract name held by the other user, the runtime folder private: the guard is there.
export XDG_RUNTIME_DIR=$saved_runtime_folder
start_squatter
e2e_start "$NIBBLET_E2E_BIN"
later_copies_end "names held by another user, private runtime folder"
! grep -q "single-instance" "$E2E_WORK/stderr.txt" || fail "the guarded copy said it had none"
stop_first_copy

# Every abstract name held, no runtime folder: the program starts without a guard and says so once
# on the standard error stream and once in the debug log.
unset XDG_RUNTIME_DIR
start_squatter
e2e_start "$NIBBLET_E2E_BIN"
notice="the single-instance names are held by other users; starting without the guard"
[ "$(grep -cxF "$notice" "$E2E_WORK/stderr.txt")" = 1 ] \
  || fail "stderr does not say it once: $(cat "$E2E_WORK/stderr.txt")"
[ "$(count_log "] $notice\$")" = 1 ] || fail "the debug log does not say it once"
sleep 1
kill -0 "$E2E_PID" || fail "the unguarded copy ended"
echo "hostile_guard: one copy ran in every row, and none was kept from starting"
