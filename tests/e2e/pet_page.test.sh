# The pet page with the real program: 25 keys typed anywhere reach the counter in config.json; the
# frame dump shows the cow at its keyboard and the screen shows it bottom-right; crossing the rest
# interval shows the rest bubble and shakes the window; the wheel over the pet changes its size.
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

# The frame dump: the cow's white head at the centre, keyboard caps below it, clear corners.
dump=$TMPDIR/nibblet_canvas.png
sleep 3.5
wait_for_file "$dump" 5
cp "$dump" "$E2E_ARTIFACTS/typing.png"
[ "$(pixel "$dump" 95 95)" = "255,255,255,255" ] || fail "no white head at the centre: $(pixel "$dump" 95 95)"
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
( for i in $(seq 1 60); do xwininfo -id "$win" | awk '/Absolute upper-left X/{print $NF}'; done ) \
  > "$E2E_WORK/x-samples.txt" &
sampler=$!
sleep 0.1
xdotool key space
# The bubble stays 5 s and a frame is dumped every 3 s: the dump 3.1 s after the key shows it.
sleep 3.1
cp "$dump" "$E2E_ARTIFACTS/rest.png"
wait "$sampler"
grep -qxE "$((rest_x + 5))|$((rest_x - 5))" "$E2E_WORK/x-samples.txt" || fail "the window did not shake"
[ "$(tail -n 1 "$E2E_WORK/x-samples.txt")" = "$rest_x" ] || fail "the shake did not end where it began"
at_least "$(mean_alpha "$E2E_ARTIFACTS/rest.png" 221x25+0+0)" 0.2 || fail "no rest bubble at the top of the frame"
wait_for_config usage_count 1000 6
