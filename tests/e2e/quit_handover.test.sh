# Quitting right after typing: the pet page hands over the inputs it counted but had not sent yet,
# so every key typed before the quit is in config.json, and the program ends with 0.
source "$(dirname "$0")/lib.sh"
e2e_start_x
keys=400
e2e_write_config '{"debug_dump": true}'
export NIBBLET_E2E_MAIN_PAGE="test/quit_after.html#keys=$keys"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "quit_after: listening" 20
# The pet page's first frame dump comes after its last subscription.
wait_for_file "$TMPDIR/nibblet_canvas.png" 20
wait_for_input_listener

xdotool type --delay 20 "$(printf 'a%.0s' $(seq 1 $keys))"
wait_for_exit 20
[ "$E2E_CODE" -eq 0 ] || fail "the program ended with $E2E_CODE"
[ "$(config_value usage_count)" = "$keys" ] || fail "usage_count is $(config_value usage_count), wanted $keys"
echo "quit_handover: all $keys keys counted"
