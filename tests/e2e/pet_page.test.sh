# The pet page with the real program: 25 keys typed anywhere reach the counter in config.json; the
# frame dump shows the cow at its keyboard and the screen shows it bottom-right; crossing the rest
# interval shows the rest bubble and shakes the window, also when a click on the pet crosses it;
# the wheel over the pet changes its size.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true}'
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=classic" 20
sleep 1
win=$(window_id "认真的团子")
[ -n "$win" ] || fail "no pet window"

xdotool type --delay 40 "the quick brown fox jumps"
wait_for_config usage_count 25 6

# The frame dump: the cow's head at the centre (its white face, or its muzzle when the head has
# turned or dropped a little), keyboard caps below it, clear corners.
dump=$TMPDIR/nibblet_canvas.png
sleep 3.5
wait_for_file "$dump" 5
cp "$dump" "$E2E_ARTIFACTS/typing.png"
case "$(pixel "$dump" 95 95)" in
  255,255,255,255 | 242,239,231,255) ;;
  *) fail "no head at the centre: $(pixel "$dump" 95 95)" ;;
esac
[ "$(pixel "$dump" 2 2 | cut -d, -f4)" = "0" ] || fail "top-left corner of the frame is not clear"
[ "$(pixel "$dump" 218 100 | cut -d, -f4)" = "0" ] || fail "right edge of the frame is not clear"
at_least "$(mean_alpha "$dump" 80x30+110+175)" 0.95 || fail "no keyboard below the head"
grep -Eq '^state=(busy|daze|muyu) ms_since_input=[0-9]+ listener_ok=true$' "$TMPDIR/nibblet_debug.txt" \
  || fail "status file: $(head -1 "$TMPDIR/nibblet_debug.txt")"

# The screen: the pet stands in the bottom-right corner, nothing else is drawn.
screenshot "$E2E_ARTIFACTS/screen.png"
at_least "$(mean_level "$E2E_ARTIFACTS/screen.png" 221x221+1035+555)" 0.3 || fail "no pet at the default spot"
[ "$(mean_level "$E2E_ARTIFACTS/screen.png" 1000x500+0+0)" = "0" ] || fail "something drawn outside the pet"

# The wheel over the pet: one notch down makes it smaller (0.65 -> 0.6, 340 × 0.6 = 204).
xdotool mousemove 1145 665
sleep 0.3
xdotool click 5
wait_for_config scale 0.6 5
wait_for_size "$win" 204 204 5
xdotool mousemove 10 10
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()

# One input before the next reminder: the next key shows the bubble and shakes the window.
rm -f "$E2E_LOG" "$dump"
e2e_write_config '{"debug_dump": true, "usage_count": 999, "rest_interval": 1000}'
e2e_start "$NIBBLET_BIN"
wait_for_file "$dump" 10
win=$(window_id "认真的团子")
read -r rest_x rest_y w h <<< "$(window_geometry "$win")"
[ "$(mean_alpha "$dump" 221x25+0+0)" = "0" ] || fail "a bubble before the reminder"
# The window's x is sampled until the shake has been seen to end, however late it starts.
samples=$E2E_WORK/x-samples.txt
( while [ ! -e "$E2E_WORK/stop-sampling" ]; do xwininfo -id "$win" | awk '/Absolute upper-left X/{print $NF}'; done ) \
  > "$samples" &
sampler=$!
sleep 0.1
xdotool key space
# The bubble stays 5 s and a frame is dumped every 3 s: the dump 3.1 s after the key shows it.
sleep 3.1
cp "$dump" "$E2E_ARTIFACTS/rest.png"
shaken() { grep -qxE "$((rest_x + 5))|$((rest_x - 5))" "$samples"; }
back() { [ "$(tail -n 5 "$samples" | sort -u)" = "$rest_x" ]; }
for i in $(seq 1 100); do
  shaken && back && break
  sleep 0.1
done
touch "$E2E_WORK/stop-sampling"
wait "$sampler"
cp "$samples" "$E2E_ARTIFACTS/"
shaken || fail "the window did not shake"
back || fail "the shake did not end where it began"
at_least "$(mean_alpha "$E2E_ARTIFACTS/rest.png" 221x25+0+0)" 0.2 || fail "no rest bubble at the top of the frame"
wait_for_config usage_count 1000 6
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()

# One input before the next reminder, and that input is a left click on the pet itself: the
# captured click and the page's own press of it come in either order, and the press must not take
# away the reminder that its click raised.
rm -f "$E2E_LOG"
e2e_write_config '{"usage_count": 999, "rest_interval": 1000}'
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=classic" 20
win=$(window_id "认真的团子")
read -r rest_x rest_y w h <<< "$(window_geometry "$win")"
band="${w}x25+${rest_x}+${rest_y}"
screenshot "$E2E_WORK/before-click.png"
[ "$(mean_level "$E2E_WORK/before-click.png" "$band")" = "0" ] || fail "a bubble before the click"
xdotool mousemove $((rest_x + w * 47 / 100)) $((rest_y + h * 60 / 100))
sleep 0.3
xdotool click 1
wait_for_config usage_count 1000 6
shown=""
for i in $(seq 1 20); do
  screenshot "$E2E_WORK/click.png"
  if at_least "$(mean_level "$E2E_WORK/click.png" "$band")" 0.1; then shown=yes; break; fi
  sleep 0.1
done
cp "$E2E_WORK/click.png" "$E2E_ARTIFACTS/rest-after-click.png"
[ -n "$shown" ] || fail "no rest bubble after a left click on the pet"
xdotool mousemove 10 10
