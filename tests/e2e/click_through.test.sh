# With click-through on, the pet lets the mouse through from the start while it is drawn as usual:
# the wheel over it does not resize it and a press and drag on it does not move it.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "click_through": true, "scale": 0.65}'
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=classic" 20
wait_for_log 'window `main`: frame path: native, its web extension answered' 20
win=$(wait_for_window "认真的团子" 20)
wait_for_position "$win" 1035 555 10

# The pet is on the screen.
next_dump "$E2E_ARTIFACTS/frame.png" 15
screenshot "$E2E_ARTIFACTS/screen.png"
at_least "$(mean_level "$E2E_ARTIFACTS/screen.png" 221x221+1035+555)" 0.3 || fail "no pet at the default spot"

# The wheel and a drag over it reach the desktop beneath, not the pet.
xdotool mousemove --sync 1145 665
xdotool click 5 click 5
xdotool mousedown 1 mousemove --sync 900 400 mouseup 1
# The page gathers the wheel for 80 ms before it asks for a new size; a drag moves at once.
sleep 1.5
[ "$(config_value scale)" = "0.65" ] || fail "the wheel resized the pet: scale $(config_value scale)"
read -r x y w h <<< "$(window_geometry "$win")"
[ "$x $y $w $h" = "1035 555 221 221" ] || fail "the pet moved or changed size: $x,$y ${w}x$h"
