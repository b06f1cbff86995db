# The shake on a monitor with scale factor 2 (GDK_SCALE=2): the window moves 5 physical pixels to
# either side of where it stood, odd pixels included, and ends there. Every move the X server
# makes is read from the window's own ConfigureNotify events (xev), so none is missed. Then a wheel
# notch makes the pet smaller. Under a compositing manager, as on a desktop: after the start, the
# shake and the resize the pet is on the screen and no web process has ended.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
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
expect_pet_shown "the start at scale factor 2" "$win"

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
expect_pet_shown "the shake" "$win"

# One wheel notch down over the pet: scale 0.65 -> 0.6, 204 px, 408 physical pixels.
# --sync: the click goes out once the X server has the pointer over the pet.
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2))
xdotool click 5
wait_for_config scale 0.6 15
wait_for_size "$win" 408 408 15
xdotool mousemove 10 10
expect_pet_shown "one wheel notch down at scale factor 2" "$win"
