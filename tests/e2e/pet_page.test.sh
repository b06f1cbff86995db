# The pet page with the real program: 25 keys typed anywhere reach the counter in config.json; the
# frame dump shows the cow at its keyboard and the screen shows it bottom-right; crossing the rest
# interval shows the rest bubble and shakes the window, also when a click on the pet crosses it;
# the wheel over the pet changes its size. Under a compositing manager, as on a desktop: after each
# start and resize the pet is on the screen and no web process has ended.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor

# restart_one_input_before_reminder: ends the running program and starts it afresh, with the
# frame dump on, one input before its next rest reminder; sets win to its pet window.
restart_one_input_before_reminder() {
  expect_no_web_process_end "the run before a restart"
  e2e_stop
  e2e_write_config '{"debug_dump": true, "usage_count": 999, "rest_interval": 1000}'
  e2e_start "$NIBBLET_BIN"
  win=$(wait_for_window "认真的团子" 30)
  expect_pet_shown "a new start" "$win"
  wait_for_input_listener
}

# bubble_after START_NS FILE WHAT: follows the frame dumps (each kept as FILE) after an input made
# at START_NS until one shows the rest bubble at the top of the frame, or one is taken more than 8 s
# after the input: the bubble stays 5 s, so by then it is gone even when the page heard the input
# 3 s late. A page starved of time dumps too seldom to be sure to catch it: the caller tries again,
# and MISSED tells when each dump of each try was taken, in ms after the input.
MISSED=""
bubble_after() {
  local dump_number dumps=""
  for dump_number in $(seq 1 20); do
    next_dump "$2" 30
    at_least "$(mean_alpha "$2" 221x25+0+0)" 0.2 && return 0
    dump_after "$1" '[a-z]+' "$2.status" || continue
    dumps+="${dumps:+, }$DUMP_MS"
    [ "$DUMP_MS" -le 8000 ] || break
  done
  MISSED+="${MISSED:+; }dumps $dumps ms after $3"
  echo "pet_page: no rest bubble in the dumps $dumps ms after $3; starting again"
  return 1
}
e2e_write_config '{"debug_dump": true}'
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=classic" 20
win=$(wait_for_window "认真的团子" 20)
wait_for_position "$win" 1035 555 10
wait_for_log 'window `main`: frame path: native, its web extension answered' 20

wait_for_input_listener
xdotool type --delay 40 "the quick brown fox jumps"
wait_for_config usage_count 25 20

# The frame dump: the cow's head at the centre (its white face, or its muzzle when the head has
# turned or dropped a little), keyboard caps below it, clear corners.
dump=$E2E_ARTIFACTS/typing.png
next_dump "$dump" 15
case "$(pixel "$dump" 95 95)" in
  255,255,255,255 | 242,239,231,255) ;;
  *) fail "no head at the centre: $(pixel "$dump" 95 95)" ;;
esac
[ "$(pixel "$dump" 2 2 | cut -d, -f4)" = "0" ] || fail "top-left corner of the frame is not clear"
[ "$(pixel "$dump" 218 100 | cut -d, -f4)" = "0" ] || fail "right edge of the frame is not clear"
at_least "$(mean_alpha "$dump" 80x30+110+175)" 0.95 || fail "no keyboard below the head"
grep -Eq '^state=(busy|daze|muyu) ms_since_input=[0-9]+ listener_ok=true$' "$dump.status" \
  || fail "status file: $(head -1 "$dump.status")"

# The screen: the pet stands in the bottom-right corner, nothing else is drawn.
expect_pet_shown "the first start" "$win"
screenshot "$E2E_ARTIFACTS/screen.png"
at_least "$(drawn_share "$E2E_ARTIFACTS/screen.png" 221x221+1035+555)" 0.2 || fail "no pet at the default spot"
[ "$(drawn_share "$E2E_ARTIFACTS/screen.png" 1000x500+0+0)" = "0" ] || fail "something drawn outside the pet"

# The wheel over the pet: one notch down makes it smaller (0.65 -> 0.6, 340 × 0.6 = 204).
# --sync: the click goes out once the X server has the pointer over the pet.
xdotool mousemove --sync 1145 665
xdotool click 5
wait_for_config scale 0.6 15
wait_for_size "$win" 204 204 15
xdotool mousemove 10 10
expect_pet_shown "one wheel notch down" "$win"

# One input before the next reminder: the next key shows the bubble and shakes the window.
for attempt in 1 2 3; do
  restart_one_input_before_reminder
  wait_for_position "$win" 1035 555 10
  rest_x=1035
  next_dump "$E2E_ARTIFACTS/before-rest.png" 15
  [ "$(mean_alpha "$E2E_ARTIFACTS/before-rest.png" 221x25+0+0)" = "0" ] || fail "a bubble before the reminder"
  # Every move of the window from here on.
  watch_moves "$win"
  keyed=$(now_ns)
  xdotool key space
  bubble_after "$keyed" "$E2E_ARTIFACTS/rest.png" "the key" && break
  [ "$attempt" -lt 3 ] || fail "no rest bubble at the top of the frame in 3 tries ($MISSED)"
  stop_watching_moves
done
# The reminder that drew the bubble also asked for the shake.
shaken() { [[ " $(moves_x) " =~ \ ($((rest_x + 5))|$((rest_x - 5)))\  ]]; }
last_move() { moves_x | awk '{ print $NF }'; }
for i in $(seq 1 300); do shaken && break; sleep 0.1; done
shaken || fail "the window did not shake: no move to x = $((rest_x - 5)) or $((rest_x + 5)) within" \
  "30 s of the rest bubble (moves: '$(moves_x)')"
# The shake ends where it began.
wait_for_position "$win" "$rest_x" 555 10
for i in $(seq 1 100); do [ "$(last_move)" = "$rest_x" ] && break; sleep 0.1; done
stop_watching_moves
[ "$(last_move)" = "$rest_x" ] || fail "the shake did not end where it began: moves to x = $(moves_x)"
wait_for_config usage_count 1000 20

# One input before the next reminder, and that input is a left click on the pet itself: the
# captured click and the page's own press of it come in either order, and the press must not take
# away the reminder that its click raised.
# (The count is saved only 3 s after the click: it is checked afterwards.)
MISSED=""
for attempt in 1 2 3; do
  restart_one_input_before_reminder
  wait_for_log "renderer created, model=classic" 20
  read -r rest_x rest_y w h <<< "$(window_geometry "$win")"
  next_dump "$E2E_ARTIFACTS/before-click.png" 15
  [ "$(mean_alpha "$E2E_ARTIFACTS/before-click.png" 221x25+0+0)" = "0" ] || fail "a bubble before the click"
  # --sync: the click goes out once the X server has the pointer over the pet.
  xdotool mousemove --sync $((rest_x + w * 47 / 100)) $((rest_y + h * 60 / 100))
  clicked=$(now_ns)
  xdotool click 1
  bubble_after "$clicked" "$E2E_ARTIFACTS/rest-after-click.png" "the click" && break
  [ "$attempt" -lt 3 ] || fail "no rest bubble after a left click on the pet in 3 tries ($MISSED)"
  xdotool mousemove 10 10
done
wait_for_config usage_count 1000 20
xdotool mousemove 10 10
expect_no_web_process_end "the shakes"
