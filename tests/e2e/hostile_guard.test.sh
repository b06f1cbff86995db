# The single-instance guard holds whatever an old run or another user left behind: lock and FIFO
# names planted as links, a runtime folder that is not writable or not set, no session bus. Five
# more copies each signal the first and end with 0 at once; the first keeps running and opens its
# settings window.
source "$(dirname "$0")/lib.sh"
e2e_start_x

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

export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main"
e2e_start "$NIBBLET_E2E_BIN"
later_copies_end "planted links, runtime folder not writable"
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()
chmod 700 "$XDG_RUNTIME_DIR"

# No runtime folder at all (and still no session bus): the display names the session.
rm -f "$E2E_LOG"
unset XDG_RUNTIME_DIR
e2e_start "$NIBBLET_E2E_BIN"
later_copies_end "no runtime folder"
echo "hostile_guard: one copy ran in every row"
