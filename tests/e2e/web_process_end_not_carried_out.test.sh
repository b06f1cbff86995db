# An end of the web process that the program asks for and that WebKit does not carry out (a
# library preloaded into the program makes webkit_web_view_terminate_web_process do nothing): the
# web process, which stopped answering, is killed a few seconds on, its end is logged once with its
# cause (not as a crash), the pages load in a new web process, and the pet moves on the screen
# again. A second hang goes the same way: the watch goes on.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
export NIBBLET_E2E_HANG_MARK=$E2E_WORK/hang-now
hang_line='window `main`: the web process stopped answering for [0-9]+ s and was ended, reloading the page'
pet_title="认真的团子"

LD_PRELOAD="$NIBBLET_BROKEN_DIR/libignore_terminate.so $NIBBLET_BROKEN_DIR/libstop_answering.so" \
  e2e_start "$NIBBLET_BIN"
pet=$(wait_for_window "$pet_title" 20)
expect_pet_shown "the start" "$pet"
wait_for_input_listener
for round in 1 2; do
  hung=$(web_process)
  hang "hang $round"
  pet_moves "hang $round" 90
  wait_for_count "$hang_line" "$round" 5
  grep -q "ignore_terminate: an end of the web process was asked for" "$E2E_WORK/stderr.txt" \
    || fail "hang $round: the program did not ask WebKit to end the web process"
  for i in $(seq 1 50); do [ -d "/proc/$hung" ] || break; sleep 0.1; done
  [ ! -d "/proc/$hung" ] || fail "hang $round: the web process $hung that hung is still there"
done
[ "$(count_log "$hang_line")" = 2 ] || fail "$(count_log "$hang_line") hang lines for 2 hangs"
[ "$(count_log 'crashed or was killed')" = 0 ] || fail "the end the program forced was taken for a crash"
echo "ends: $(grep -E 'web process' "$E2E_LOG" | tr '\n' ' ')"
