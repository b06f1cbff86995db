# The extension folder is checked again before every web process starts (WebKit reads it at each):
# a folder above it that became writable by another user after the start lets him put a folder of
# his in its place, and the next web process (after a crash) must not load his library. The
# window says why, draws through the web view, and the pet is drawn.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
e2e_other_user
program_in_own_folder
cp "$built" "$library"
# The other user reaches the program's folder.
chmod 755 "$E2E_WORK"
mark=$E2E_WORK/his-library-loaded
export NIBBLET_E2E_LOADED_MARK=$mark
e2e_start "$bin_dir/nibblet"
win=$(wait_for_window "认真的团子" 20)
read -r x y w h <<< "$(window_geometry "$win")"
wait_for_log 'window `main`: frame path: native, its web extension answered' 30

# The folder above becomes writable by all; the other user swaps the extension folder for his.
chmod 777 "$bin_dir"
as_other_user mv "$extensions" "$bin_dir/taken"
as_other_user mkdir -m 755 "$extensions"
as_other_user cp "$NIBBLET_BROKEN_DIR/libbroken_mark_on_load.so" "$extensions/libnibblet_frames.so"
kill -KILL "$(web_process)"
wait_for_log "window \`main\`: frame path: webview \\(the web extension folder's parent $bin_dir is writable by its group or by others\\)" 30
wait_for_pet_dump "$E2E_ARTIFACTS/after-frame.png" "${w}x$h+0+0" 30 "after the swap"
expect_drawn_on_screen "$E2E_ARTIFACTS/after-screen.png" "${w}x$h+$x+$y" \
  "no pet on the screen after the swap"
[ ! -e "$mark" ] || fail "the other user's library was loaded into the web process"
[ "$(count_log 'frame path: native, its web extension answered')" = 1 ] \
  || fail "the native path went live again"
echo "$(grep -E 'frame path|web process' "$E2E_LOG" | tr '\n' ' ')"
