# The settings window: opened 4 s after start by the auto-settings switch; the real settings page
# reports ready, so the watchdog stays quiet. A page that never reports ready (the test build's
# probe) is reloaded at 8 s and its window destroyed at 16 s. Times are read from the debug log's
# own clock, so a slow look at the log does not count.
source "$(dirname "$0")/lib.sh"
e2e_start_x

NIBBLET_AUTO_SETTINGS=1 e2e_start "$NIBBLET_BIN"
wait_for_log "open_settings: window created" 30
created=$(nth_log_line "open_settings: window created" 1)
opened_after=$(( $(log_time "$created") - $(log_time 1) ))
[ "$opened_after" -ge 3 ] || fail "the settings window opened ${opened_after}s after start, before 4 s"
# (Its page may take longer than the watchdog gives it: then the failure says what the watchdog did.)
wait_for_settings_ready 1
wait_for_log "settings: page load event, url=nibblet://app/settings.html" 5
settings=$(wait_for_window "认真的团子 · 设置" 30)
wait_for_size "$settings" 620 460 10
read -r x y w h <<< "$(window_geometry "$settings")"
# Centred on the 1280×800 screen.
[ $(( x + w / 2 )) -ge 630 ] && [ $(( x + w / 2 )) -le 650 ] || fail "settings window not centred: x=$x"
wait_for_log "settings.js running, cfg=" 5
expect_watchdog_quiet 1
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()

rm -f "$E2E_LOG"
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main"
e2e_start "$NIBBLET_E2E_BIN"
"$NIBBLET_E2E_BIN"
wait_for_log "open_settings: window created" 30
wait_for_log "settings watchdog: page not ready after 8s, reloading" 30
created=$(nth_log_line "open_settings: window created" 1)
reloaded=$(nth_log_line "settings watchdog: page not ready" 1)
reload_at=$(( $(log_time "$reloaded") - $(log_time "$created") ))
[ "$reload_at" -ge 7 ] && [ "$reload_at" -le 10 ] || fail "reloaded ${reload_at}s after the window was created"
# The reload shows as a new page load of the settings window.
for i in $(seq 1 300); do
  [ -n "$(log_lines_after "$reloaded" 'settings: page load event')" ] && break
  sleep 0.1
done
[ -n "$(log_lines_after "$reloaded" 'settings: page load event')" ] || fail "no page load within 30 s of the reload"
wait_for_log "settings watchdog: still not ready, destroying window" 30
destroyed=$(nth_log_line "settings watchdog: still not ready" 1)
destroy_at=$(( $(log_time "$destroyed") - $(log_time "$created") ))
[ "$destroy_at" -ge 15 ] && [ "$destroy_at" -le 18 ] || fail "destroyed ${destroy_at}s after the window was created"
wait_for_no_window "认真的团子 · 设置" 10
kill -0 "$E2E_PID" || fail "the program ended with its settings window"

# Opening again creates a new window.
"$NIBBLET_E2E_BIN"
wait_for_count "open_settings: window created" 2 30
