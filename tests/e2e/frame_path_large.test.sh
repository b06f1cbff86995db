# A pet that grows past the frame channel's first size after the native path went live (a scale
# factor of 4; the wheel takes the scale from 1.4 to 2.0, 1904 to 2720 pixels, in set_config
# changes of up to three notches) is still drawn by the window from the page's frames, through a
# larger channel, instead of the last frame of the small one for good. Without a compositing
# manager the window is opaque and that last frame, opaque over the desk and the keyboard, would
# hide the page drawn beneath it: the pet typing there (its paws and keys move: more of the desk
# changes than a stray pixel) shows that the window paints the frames of now.
source "$(dirname "$0")/lib.sh"
e2e_start_x -screen 0 3000x3000x24
e2e_write_config '{"debug_dump": true, "scale": 1.4}'
export GDK_SCALE=4
e2e_start "$NIBBLET_BIN"
win=$(wait_for_window "认真的团子" 30)
wait_for_log 'window `main`: frame path: native, its web extension answered' 60
wait_for_size "$win" 1904 1904 60
wait_for_input_listener
read -r x y w h <<< "$(window_geometry "$win")"
xdotool mousemove $((x + w / 2)) $((y + h / 2))
# Three notches at a time (the most the page takes in one change), until the largest scale; a
# notch the page missed is turned again.
for i in $(seq 1 20); do
  scale=$(config_value scale)
  [ "$scale" = 2 ] && break
  xdotool click --repeat 3 --delay 10 4
  for j in $(seq 1 600); do
    [ "$(config_value scale)" != "$scale" ] && break
    sleep 0.1
  done
done
wait_for_config scale 2 5
wait_for_size "$win" 2720 2720 60
read -r x y w h <<< "$(window_geometry "$win")"
# The page draws at the new size.
for i in $(seq 1 10); do
  next_dump "$E2E_ARTIFACTS/large-frame.png" 30
  [ "$(/usr/bin/identify -format %w "$E2E_ARTIFACTS/large-frame.png")" = 2720 ] \
    && at_least "$(mean_alpha "$E2E_ARTIFACTS/large-frame.png" "2720x2720+0+0")" 0.3 && break
  [ "$i" -lt 10 ] || fail "no frame dump of the pet at 2720 pixels"
done
# The desk and the keyboard: the lowest third of the window.
desk="${w}x$((h / 3))+$x+$((y + h - h / 3))"
moved=false
for i in $(seq 1 10); do
  xdotool key a s d f
  screenshot "$E2E_ARTIFACTS/typing-a.png"
  xdotool key j k l
  sleep 0.5
  screenshot "$E2E_ARTIFACTS/typing-b.png"
  if pet_moved "$E2E_ARTIFACTS/typing-a.png" "$E2E_ARTIFACTS/typing-b.png" "$desk"; then
    moved=true
    break
  fi
done
echo "share of the desk that changed while the pet typed: $MOVED_SHARE"
$moved || fail "the window shows the same frame while the pet types at 2720 pixels" \
  "(only $MOVED_SHARE of the desk changed)"
at_least "$(drawn_share "$E2E_ARTIFACTS/typing-b.png" "${w}x$h+$x+$y")" 0.2 || fail "no pet on the screen"
[ "$(count_log 'crashed or was killed')" = 0 ] || fail "the web process ended"
echo "$(grep -E 'frame path' "$E2E_LOG" | tr '\n' ' ')"
