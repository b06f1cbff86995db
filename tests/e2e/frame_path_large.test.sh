# A pet that grows past the frame channel's first size after the native path went live (a scale
# factor of 4, the scale going from 0.5 to 2.0: 680 to 2720 pixels) is still drawn by the window
# from the page's frames: the window takes a larger channel, instead of painting its last frame
# from the small one for good. Without a compositing manager (the window opaque), so that a page
# drawn through the web view beneath a stale frame would show; the page's opacity, changed after
# the growth, tells a frame painted now from the stale one.
source "$(dirname "$0")/lib.sh"
e2e_start_x -screen 0 3000x3000x24
e2e_write_config '{"debug_dump": true, "scale": 0.5}'
# The test build from a folder of its own, with the extension beside it.
bin_dir=$E2E_WORK/bin
mkdir -p "$bin_dir/web-extensions"
chmod 755 "$bin_dir" "$bin_dir/web-extensions"
cp "$NIBBLET_E2E_BIN" "$bin_dir/nibblet_e2e"
cp "$NIBBLET_BUILD_DIR/web-extensions/libnibblet_frames.so" "$bin_dir/web-extensions/"
export GDK_SCALE=4
e2e_start "$bin_dir/nibblet_e2e"
win=$(wait_for_window "认真的团子" 30)
wait_for_log 'window `main`: frame path: native, its web extension answered' 60
wait_for_size "$win" 680 680 30
# A second copy opens the settings window, whose probe changes the configuration on keys (and
# then reports ready). A page that comes up later than its watchdog allows is destroyed: then the
# window is opened again.
for attempt in 1 2 3 4 5; do
  "$bin_dir/nibblet_e2e"
  wait_for_count 'open_settings: window created' "$attempt" 60
  for i in $(seq 1 600); do
    [ "$(count_log 'probe\[settings\]: listening')" -ge 1 ] && break 2
    [ "$(count_log 'settings watchdog: still not ready')" -ge "$attempt" ] && break
    sleep 0.1
  done
  [ "$attempt" -lt 5 ] || fail "no settings probe came up in five windows"
done
xdotool key F9
wait_for_log 'probe\[settings\]: largest_scale done' 30
wait_for_size "$win" 2720 2720 60
read -r x y w h <<< "$(window_geometry "$win")"
# The page draws at the new size.
for i in $(seq 1 10); do
  next_dump "$E2E_ARTIFACTS/large-frame.png" 30
  [ "$(/usr/bin/identify -format %w "$E2E_ARTIFACTS/large-frame.png")" = 2720 ] \
    && at_least "$(mean_alpha "$E2E_ARTIFACTS/large-frame.png" "2720x2720+0+0")" 0.3 && break
  [ "$i" -lt 10 ] || fail "no frame dump of the pet at 2720 pixels"
done
xdotool key F10
wait_for_log 'probe\[settings\]: half_opacity done' 30
# Two dumps later the page has drawn at half opacity for a while.
next_dump "$E2E_ARTIFACTS/half-frame.png" 30
next_dump "$E2E_ARTIFACTS/half-frame.png" 30
screenshot "$E2E_ARTIFACTS/half-screen.png"
area="${w}x$h+$x+$y"
# At half opacity over the window's light background nothing is darker than half; the last frame
# of the small channel, painted whole, has black outlines.
dark=$(/usr/bin/convert "$E2E_ARTIFACTS/half-screen.png" -crop "$area" +repage -colorspace gray \
  -threshold 35% -negate -format "%[fx:mean]" info:)
# The pet: what differs from the window's background (its light paper colour, #faf6f0).
drawn=$(/usr/bin/convert "$E2E_ARTIFACTS/half-screen.png" -alpha off -crop "$area" +repage \
  -fuzz 4% -fill black -opaque '#faf6f0' -fill white +opaque black -colorspace gray -format "%[fx:mean]" info:)
echo "at 2720 pixels and half opacity: dark share $dark, drawn share $drawn"
at_least 0.001 "$dark" || fail "the window shows a frame of full opacity (dark share $dark): not the page's frames"
at_least "$drawn" 0.05 || fail "no pet on the screen (drawn share $drawn)"
grep -q 'crashed or was killed' "$E2E_LOG" && fail "the web process ended"
echo "$(grep -E 'frame path' "$E2E_LOG" | tr '\n' ' ')"
