# A hang that comes back 65 s into every web process (a library in the frames extension's folder,
# so loaded with the extension, blocks each web process's main thread 65 s after its start): each
# hang is ended and logged, and the third, although each web process worked longer than a minute,
# leaves the extension out, with the library that came with it: the next web process loads neither,
# and the pet draws through the web view and moves on the screen. Under a compositing manager.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
program_with_stop_answering_extension
export NIBBLET_E2E_HANG_AFTER=65
hang_line='window `main`: the web process stopped answering for [0-9]+ s and was ended, reloading the page'
left_out='window `main`: frame path: webview \(the web process ended 3 times in a row, each within 300 s of its start, with the web extension loaded; it is left out from now on\)'
pet_title="认真的团子"

e2e_start "$bin_dir/nibblet"
pet=$(wait_for_window "$pet_title" 20)
wait_for_log 'window `main`: frame path: native, its web extension answered' 30
expect_pet_shown "the start" "$pet"
wait_for_input_listener
for round in 1 2 3; do
  # 65 s, the 30 s limit, the reload: well within 150 s at any load the tests see.
  wait_for_count "$hang_line" "$round" 150
  echo "hang $round: $(log_lines_after 0 'stopped answering' | tail -n 1)"
  [ "$round" = 3 ] || pet_moves "after hang $round" 60
done
wait_for_log "$left_out" 5
pet_moves "after the extension was left out" 60
expect_pet_shown "after the extension was left out" "$pet"
web=$(web_process)
grep -q libstop_answering "/proc/$web/maps" && fail "the web process after the third hang loaded the library"
grep -q libnibblet_frames "/proc/$web/maps" && fail "the web process after the third hang loaded the extension"
[ "$(count_log "$hang_line")" = 3 ] || fail "$(count_log "$hang_line") hang lines"
[ "$(count_log 'crashed or was killed')" = 0 ] || fail "a hang was taken for a crash"
