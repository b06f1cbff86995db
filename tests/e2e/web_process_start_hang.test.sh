# A web process that hangs in its start-up, before its page comes up (a library preloaded into the
# program's processes blocks the first web process's main thread as it loads; the ones after it
# run): on the web view's path, where there is no extension to leave out, and on the native path,
# it is ended 40 s (of the time it could run) after its start, the log says so once, and the pet
# is drawn on the screen from a new web process. WebKit cannot lose a web process that has not yet
# reported to it without ending the program, so that one stays, said once, until the program ends:
# then it goes with it, also when a signal (SIGTERM) ends the program.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
export NIBBLET_E2E_HANG_AT_START_MARK=$E2E_WORK/hang-at-start
ended='window `main`: the web process had not started the page [0-9]+ s after it started and was ended, reloading the page'
left_out='window `main`: frame path: webview \(the page had not started [0-9]+ s after its web process, which loads the web extension; it is left out from now on\)'
pet_title="认真的团子"

for path in webview native; do
  touch "$NIBBLET_E2E_HANG_AT_START_MARK"
  LD_PRELOAD=$NIBBLET_BROKEN_DIR/libstop_answering.so NIBBLET_FRAME_PATH=$path e2e_start "$NIBBLET_BIN"
  pet=$(wait_for_window "$pet_title" 20)
  stuck=$(web_process)
  for i in $(seq 1 100); do [ -e "$NIBBLET_E2E_HANG_AT_START_MARK" ] || break; sleep 0.1; done
  [ ! -e "$NIBBLET_E2E_HANG_AT_START_MARK" ] || fail "$path: the first web process did not take the mark"
  started=$(date +%s)
  wait_for_log "$ended" 150
  echo "$path: ended $(($(date +%s) - started)) s after its start: $(grep -E 'web process|frame path' "$E2E_LOG" | tr '\n' ' ')"
  expect_pet_shown "$path: after the hang in the start-up" "$pet"
  pet_moves "$path: after the hang in the start-up" 30
  [ "$(count_log "$ended")" = 1 ] || fail "$path: $(count_log "$ended") end lines"
  if [ "$path" = native ]; then
    [ "$(count_log "$left_out")" = 1 ] || fail "native: the extension was not left out once"
  fi
  wait_for_log "web process $stuck still runs 5 s after it was ended before its page came up; it ends with the program" 20
  [ -d "/proc/$stuck" ] || fail "$path: the web process that hung in its start-up was killed while WebKit waits for it"
  e2e_stop
  for i in $(seq 1 50); do [ -d "/proc/$stuck" ] || break; sleep 0.1; done
  [ ! -d "/proc/$stuck" ] || fail "$path: the web process $stuck that hung in its start-up outlived the program ($(cut -d' ' -f3-4 "/proc/$stuck/stat"))"
done
