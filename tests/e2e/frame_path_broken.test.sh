# A web extension that breaks the web process as it loads (truncated as an interrupted install
# leaves it, a constructor that crashes or calls exit, one that hangs in its constructor or its
# entry point, a crashing stray library beside it), or a frame channel that cannot be made: the
# window goes on without the native frame path, says why once ("frame path: webview (...)"), the
# web process ends a bounded number of times, and the pet is drawn, in the frame dump and on the
# screen of a see-through window (where a window waiting for frames it never gets stays empty).
# The program runs from a folder of its own, with its own web-extensions/.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
program_in_own_folder

# The ways to break it, each a command that leaves the folder as the case wants it.
# Its headers whole, its code and its dynamic section cut off: loading it faults.
truncated() { head -c 12288 "$built" > "$library"; }
crash_on_load() { cp "$NIBBLET_BROKEN_DIR/libbroken_crash_on_load.so" "$library"; }
exit_on_load() { cp "$NIBBLET_BROKEN_DIR/libbroken_exit_on_load.so" "$library"; }
hang_on_load() { cp "$NIBBLET_BROKEN_DIR/libbroken_hang_on_load.so" "$library"; }
hang_in_entry() { cp "$NIBBLET_BROKEN_DIR/libbroken_hang_in_entry.so" "$library"; }
stray_crashing_library() {
  cp "$built" "$library"
  cp "$NIBBLET_BROKEN_DIR/libbroken_crash_on_load.so" "$extensions/libstray.so"
}
no_frame_channel() { cp "$built" "$library"; }

ended='the web process ended before the page drew, with the web extension loaded; it is left out from now on'
hung='the page had not started [0-9]+ s after its web process, which loads the web extension; it is left out from now on'
cases=(
  "truncated|$ended"
  "crash_on_load|$ended"
  "exit_on_load|$ended"
  "hang_on_load|$hung"
  "hang_in_entry|$hung"
  "stray_crashing_library|$ended"
  "no_frame_channel|the web process could not make a frame channel: Cannot allocate memory"
)
webview_line='window `main`: frame path: webview \('
crash_line='the web process crashed or was killed'
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  why=${entry#*|}
  rm -f "$extensions"/*
  "$name"
  if [ "$name" = no_frame_channel ]; then
    LD_PRELOAD=$NIBBLET_BROKEN_DIR/libno_frame_channel.so e2e_start "$bin_dir/nibblet"
  else
    e2e_start "$bin_dir/nibblet"
  fi
  echo "$name"
  win=$(wait_for_window "认真的团子" 20)
  read -r x y w h <<< "$(window_geometry "$win")"
  # A hanging web process is given up 40 s after its start.
  wait_for_log "${webview_line}$why\)" 120
  # The pet in a frame dump of the page that runs now, then on the screen.
  wait_for_pet_dump "$E2E_ARTIFACTS/$name-frame.png" "${w}x$h+0+0" 30 "$name"
  expect_drawn_on_screen "$E2E_ARTIFACTS/$name-screen.png" "${w}x$h+$x+$y" \
    "$name: no pet on the screen"
  # No more ends once the pet is drawn: one more dump, and the count stands.
  ends=$(count_log "$crash_line")
  next_dump "$E2E_ARTIFACTS/$name-frame-later.png" 20
  [ "$ends" -le 1 ] && [ "$(count_log "$crash_line")" = "$ends" ] \
    || fail "$name: the web process ended $(count_log "$crash_line") times"
  [ "$(count_log "$webview_line")" = 1 ] \
    || fail "$name: not one webview line: $(grep -E 'frame path' "$E2E_LOG" | tr '\n' ' ')"
  [ "$(count_log 'frame path: native, its web extension answered')" = 0 ] \
    || fail "$name: the native path went live"
  echo "$name: $ends ends; $(grep -E 'frame path|web process' "$E2E_LOG" | tr '\n' ' ')"
  cp "$E2E_LOG" "$E2E_ARTIFACTS/$name.log"
  e2e_stop
done
