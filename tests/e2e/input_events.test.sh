# Key presses, clicks and pointer moves made anywhere on the screen reach the pet page as
# pet://key, pet://click and throttled pet://mouse; key releases, right clicks and the wheel send
# nothing; the activity state goes busy on a key, then daze, then muyu.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"idle_timeout_secs": 3}'
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: listening" 20
# Idle first, so that the first key is a change of state; the pointer is moved out of the way
# before, and the log is marked only once the move has had its effect: its pet://mouse, then the
# daze and muyu that follow its input (a tick that read the time just before the move may still
# send a muyu after the move's pet://mouse; the move's own idle ends with daze then muyu).
xdotool mousemove 10 10
wait_for_log 'probe\[main\]: pet://mouse ' 10
moved=$(grep -n 'probe\[main\]: pet://mouse ' "$E2E_LOG" | head -n 1 | cut -d: -f1)
wait_for_probe_states "$((moved - 1))" '(.* )?daze muyu' 15
mark=$(log_length)

# Names of the keys, whatever window has the focus (none here: the keys go to the root).
xdotool key a Return space shift+1 Left Control_L BackSpace F5 Up z 9
want='KeyA Return Space ShiftLeft Num1 LeftArrow ControlLeft Backspace F5 UpArrow KeyZ Num9'
wait_for_log 'pet://key \{"key":"Num9"\}' 10
got=$(grep -o 'probe\[main\]: pet://key {"key":"[^"]*"}' "$E2E_LOG" | sed 's/.*"key":"\([^"]*\)".*/\1/' | xargs)
[ "$got" = "$want" ] || fail "keys arrived as '$got', wanted '$want'"

# The state went busy on the first key; with no more input it turns daze, then muyu after 3 s.
wait_for_probe_states "$mark" 'busy daze muyu' 20
first_key=$(tail -n +"$((mark + 1))" "$E2E_LOG" | grep -n 'pet://key ' | head -1 | cut -d: -f1)
first_busy=$(tail -n +"$((mark + 1))" "$E2E_LOG" | grep -n 'pet://state {"state":"busy"}' | head -1 | cut -d: -f1)
[ "$first_busy" -lt "$first_key" ] || fail "busy was not sent before the first key"

# A held key: each auto-repeat arrives as a press of its own.
before=$(count_log 'pet://key \{"key":"KeyQ"\}')
# It is held until the first press and two repeats have come, however slowly the server repeats.
xdotool keydown q
wait_for_count 'pet://key \{"key":"KeyQ"\}' $((before + 3)) 20
xdotool keyup q

# Releases, right clicks and the wheel send nothing; a left click sends pet://click.
keys_before=$(count_log 'pet://key ')
clicks_before=$(count_log 'pet://click ')
xdotool keyup w
xdotool click 3 click 4 click 5
# Events arrive in order: once the left click that follows is there, anything the others sent is too.
xdotool click 1
wait_for_log 'pet://click \{"button":"left"\}' 10
[ "$(count_log 'pet://key ')" -eq "$keys_before" ] || fail "a release or a button sent a key"
[ "$(count_log 'pet://click ')" -eq $((clicks_before + 1)) ] || fail "a right click or the wheel sent a click"

# Pointer moves: at most one event per 33 ms, payload relative to the pet window.
moves_before=$(count_log 'pet://mouse ')
start_ns=$(date +%s%N)
for i in $(seq 1 150); do xdotool mousemove $((100 + i * 5)) $((100 + i * 3)); done
elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
# A click after the moves, away from the pet: once it has arrived, so has every move before it.
xdotool click 1
wait_for_count 'pet://click \{"button":"left"\}' 2 10
moves=$(( $(count_log 'pet://mouse ') - moves_before ))
[ "$moves" -ge 1 ] || fail "no pet://mouse arrived"
[ "$moves" -le $(( elapsed_ms / 33 + 2 )) ] || fail "$moves mouse events in ${elapsed_ms} ms"
grep -Eq 'pet://mouse \{"dx":-?[0-9]+,"dy":-?[0-9]+,"inside":(true|false),"rx":-?[0-9.e-]+,"ry":-?[0-9.e-]+\}' "$E2E_LOG" \
  || fail "pet://mouse payload is not {dx, dy, inside, rx, ry} in that order"
echo "input_events: $moves mouse events for 150 moves in ${elapsed_ms} ms"
# Far from the pet (bottom-right) the ratios saturate at -1.5 and the pointer is outside.
xdotool mousemove 0 0
wait_for_log 'pet://mouse \{"dx":-?[0-9]+,"dy":-?[0-9]+,"inside":false,"rx":-1.5,"ry":-1.5\}' 15
