# Without the X RECORD extension the input hooks cannot start: the program keeps running,
# mac_permission_status answers false; bad calls from a page are rejected without harm.
source "$(dirname "$0")/lib.sh"
e2e_start_x -extension RECORD
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=listener_status,bad_calls,get_config"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: mac_permission_status -> false" 20
wait_for_log "probe\[main\]: no_such_command rejected: " 10
wait_for_log "probe\[main\]: add_usage rejected: invalid args \`delta\` for command \`add_usage\`" 10
wait_for_log "probe\[main\]: debug_log rejected: invalid args \`msg\` for command \`debug_log\`" 10
wait_for_count 'probe\[main\]: debug_log rejected' 2 15
[ "$(count_log 'probe\[main\]: add_usage rejected')" -eq 2 ] || fail "add_usage with bad arguments was not rejected twice"
wait_for_log 'probe\[main\]: get_config -> \{"idle_timeout_secs":4' 10
[ "$(count_log "^\[[0-9]*\] xxxx")" -eq 0 ] || fail "the huge message reached the log"
[ "$(config_value usage_count)" = "0" ] || fail "a rejected add_usage changed the counter"
sleep 1
kill -0 "$E2E_PID" || fail "the program ended"
