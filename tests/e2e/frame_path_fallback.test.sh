# Where the native frame path cannot be had, the pet draws through the web view, under a compositing
# manager (the see-through window, where a window that waits for frames it never gets stays empty):
# its web extension present but not loadable (an empty file, a library for another architecture, a
# library without the extension's entry point), its folder writable by others, or
# NIBBLET_FRAME_PATH=webview. Each time the debug log says why, the native path never goes live, and
# the screen shows the pet (the program runs from a folder of its own, with its own web-extensions/).
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
program_in_own_folder

# The ways to break it, each a command that leaves the folder as the case wants it.
empty() { : > "$library"; }
other_architecture() {
  cp "$built" "$library"
  # e_machine (2 bytes at offset 18): AArch64.
  printf '\xb7\x00' | dd of="$library" bs=1 seek=18 conv=notrunc status=none
}
no_entry_point() {
  # The same library, its entry point renamed (the same length keeps every offset).
  perl -pe 's/webkit_web_extension_initialize/xebkit_web_extension_initialize/g' "$built" > "$library"
}
folder_writable_by_others() {
  cp "$built" "$library"
  chmod 757 "$extensions"
}
forced_webview() { cp "$built" "$library"; }

quote() { printf '%s' "$1" | sed 's/[][\.*^$`()|+?{}]/\\&/g'; }
not_running='window `main`: frame path: webview \(its web extension is not running in the web process\)'
cases=(
  "empty|$not_running"
  "other_architecture|$not_running"
  "no_entry_point|$not_running"
  "folder_writable_by_others|window \`main\`: frame path: webview \\(native wanted by [^,]*, but the web extension folder $(quote "$extensions") is writable by its group or by others\\)"
  "forced_webview|window \`main\`: frame path: webview \\(NIBBLET_FRAME_PATH\\)"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  line=${entry#*|}
  rm -f "$library"
  chmod 755 "$extensions"
  "$name"
  if [ "$name" = forced_webview ]; then
    NIBBLET_FRAME_PATH=webview e2e_start "$bin_dir/nibblet"
  else
    e2e_start "$bin_dir/nibblet"
  fi
  echo "$name"
  win=$(wait_for_window "认真的团子" 20)
  read -r x y w h <<< "$(window_geometry "$win")"
  # The second dump: the page has drawn for a while.
  next_dump "$E2E_ARTIFACTS/$name-frame.png" 15
  next_dump "$E2E_ARTIFACTS/$name-frame.png" 15
  expect_drawn_on_screen "$E2E_ARTIFACTS/$name-screen.png" "${w}x$h+$x+$y" \
    "$name: no pet on the screen"
  wait_for_log "$line" 5
  [ "$(count_log 'frame path: native, its web extension answered')" = 0 ] \
    || fail "$name: the native path went live"
  echo "$name: $(grep -E 'frame path' "$E2E_LOG" | tr '\n' ' ')"
  cp "$E2E_LOG" "$E2E_ARTIFACTS/$name.log"
  e2e_stop
done
