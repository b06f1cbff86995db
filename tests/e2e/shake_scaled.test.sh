# The shake on a monitor with scale factor 2 (GDK_SCALE=2): the window moves 5 physical pixels to
# either side of where it stood, odd pixels included, and ends there. Every move the X server
# makes is read from the window's own ConfigureNotify events (xev), so none is missed.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "usage_count": 999, "rest_interval": 1000}'
export GDK_SCALE=2
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=classic" 20
win=$(wait_for_window "认真的团子" 20)
# Where the window stands once placed (two equal readings in a row).
x=""
for i in $(seq 1 50); do
  read -r now_x y w h <<< "$(window_geometry "$win")"
  [ "$now_x" = "$x" ] && break
  x=$now_x
  sleep 0.2
done
[ "$w" = 442 ] || fail "the window is $w physical pixels wide, wanted 442 (221 at scale 2)"

wait_for_input_listener
watch_moves "$win"
# The next input crosses the rest interval: the reminder shakes the window.
xdotool key space
want="$((x + 5)) $((x - 5)) $((x + 5)) $((x - 5)) $((x + 5)) $((x - 5)) $x"
for i in $(seq 1 300); do
  [ "$(moves_x | wc -w)" -ge 7 ] && break
  sleep 0.1
done
sleep 0.3  # nothing more comes
stop_watching_moves
[ "$(moves_x)" = "$want" ] || fail "the window moved to x = $(moves_x), wanted $want"
wait_for_position "$win" "$x" "$y" 5
echo "shake_scaled: x = $(moves_x)"
