# A web process that stops answering after the page drew (its main thread blocked by a library
# loaded into it, as a hang in a driver or in WebKit leaves it): within seconds it is ended and the
# pages load again in a new one, the log says so once per hang, and the pet moves on the screen
# again when typing; the settings window, which shares the web process, answers clicks again.
# Three hangs in a row with the web extension loaded leave it out: the pet then draws through the
# web view, and the library, which came in with the extension's folder, is gone. Without the
# extension (the library preloaded, the web view's path) a hang is ended the same way. Under a
# compositing manager, where the pet window shows only what it is given.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
program_with_stop_answering_extension
source "$(dirname "$0")/settings_lib.sh"
# The library blocks the web process's main thread when this file appears, and takes it away.
export NIBBLET_E2E_HANG_MARK=$E2E_WORK/hang-now
hang_line='window `main`: the web process stopped answering for [0-9]+ s and was ended, reloading the page'
answered='window `main`: frame path: native, its web extension answered'
pet_title="认真的团子"

e2e_start "$bin_dir/nibblet"
pet=$(wait_for_window "$pet_title" 20)
wait_for_log "$answered" 30
expect_pet_shown "the start" "$pet"
# The settings window, opened by a second copy, shares the web process.
"$bin_dir/nibblet"
wait_for_settings_ready 1
settings=$(wait_for_window "认真的团子 · 设置" 30)
read -r sx sy sw sh <<< "$(window_geometry "$settings")"
pane="400x300+$((sx + 180))+$((sy + 120))"
expect_watchdog_quiet 1
wait_for_input_listener

# Each hang follows its web process's page at once: three ends in a row, each within 300 s of its
# start.
for round in 1 2 3; do
  hang "hang $round"
  # Ended within seconds; the page loads again in the new web process.
  pet_moves "hang $round" 60
  wait_for_count "$hang_line" "$round" 5
  [ "$(count_log "$hang_line")" = "$round" ] || fail "hang $round: $(count_log "$hang_line") hang lines"
  [ "$(count_log 'crashed or was killed')" = 0 ] || fail "hang $round: the end was taken for a crash"
  # The new web process loads the extension again, which answers.
  [ "$round" = 3 ] || wait_for_count "$answered" $((round + 1)) 30
done
# The settings window came back with the pet: a new page that reports ready and answers a click.
for i in $(seq 1 300); do
  [ -n "$(log_lines_after "$hung_at" '\] settings ready$')" ] && break
  sleep 0.1
done
[ -n "$(log_lines_after "$hung_at" '\] settings ready$')" ] \
  || fail "the settings page did not report ready again within 30 s of the hang's end"
shot settings-back
tab 2
wait_region settings-about "$pane" != "$(crop_sum "$E2E_ARTIFACTS/settings-back.png" "$pane")" \
  || fail "the settings window does not answer a click after the hang"
echo "hangs: $(grep -E 'stopped answering|frame path' "$E2E_LOG" | tr '\n' ' ')"
wait_for_log 'window `main`: frame path: webview \(the web process ended 3 times in a row, each within 300 s of its start, with the web extension loaded; it is left out from now on\)' 5
expect_pet_shown "after the extension was left out" "$pet"
pet_moves "on the web view's path" 20
[ "$(count_log "$answered")" = 3 ] || fail "the native path went live again"
# The library came with the extension's folder: no web process loads it now.
touch "$NIBBLET_E2E_HANG_MARK"
sleep 3
[ -e "$NIBBLET_E2E_HANG_MARK" ] || fail "a web process loaded the library after the extension was left out"
rm -f "$NIBBLET_E2E_HANG_MARK"
pet_moves "on the web view's path, later" 20
[ "$(count_log "$hang_line")" = 3 ] || fail "$(count_log "$hang_line") hang lines after the extension was left out"
e2e_stop

# Without the extension: the library preloaded into the program's processes, on the web view's
# path, where no web process start is reported to the program.
rm -f "$extensions"/*
LD_PRELOAD=$NIBBLET_BROKEN_DIR/libstop_answering.so NIBBLET_FRAME_PATH=webview e2e_start "$bin_dir/nibblet"
pet=$(wait_for_window "$pet_title" 20)
expect_pet_shown "the start on the web view's path" "$pet"
wait_for_input_listener
for round in 1 2; do
  hang "web view's path, hang $round"
  pet_moves "web view's path, hang $round" 60
  wait_for_count "$hang_line" "$round" 5
  [ "$(count_log "$hang_line")" = "$round" ] || fail "web view's path, hang $round: $(count_log "$hang_line") hang lines"
done
[ "$(count_log 'crashed or was killed')" = 0 ] || fail "the web view's path: an end was taken for a crash"
