# The settings window: opened 4 s after start by the auto-settings switch; the real settings page
# reports ready, so the watchdog stays quiet. A page that never reports ready (the test build's
# probe) is reloaded at 8 s and its window destroyed at 16 s.
source "$(dirname "$0")/lib.sh"
e2e_start_x

NIBBLET_AUTO_SETTINGS=1 e2e_start "$NIBBLET_BIN"
started=$(date +%s)
wait_for_log "open_settings: window created" 15
[ $(( $(date +%s) - started )) -ge 3 ] || fail "the settings window opened before 4 s"
wait_for_log "settings: page load event, url=nibblet://app/settings.html" 5
settings=$(wait_for_window "认真的团子 · 设置" 10)
wait_for_size "$settings" 620 460 10
read -r x y w h <<< "$(window_geometry "$settings")"
# Centred on the 1280×800 screen.
[ $(( x + w / 2 )) -ge 630 ] && [ $(( x + w / 2 )) -le 650 ] || fail "settings window not centred: x=$x"
wait_for_log "settings.js running, cfg=" 10
# The watchdog would act 8 s after the window opened: watch it for longer than that.
sleep 9
[ "$(count_log 'settings watchdog')" -eq 0 ] || fail "the watchdog acted on a page that reported ready"
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()

rm -f "$E2E_LOG"
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main"
e2e_start "$NIBBLET_E2E_BIN"
"$NIBBLET_E2E_BIN"
wait_for_log "open_settings: window created" 10
created=$(date +%s)
wait_for_log "settings watchdog: page not ready after 8s, reloading" 12
reload_at=$(( $(date +%s) - created ))
[ "$reload_at" -ge 7 ] && [ "$reload_at" -le 10 ] || fail "reloaded after ${reload_at}s"
# The reload shows as new page loads of the settings window.
loads_before_reload=$(grep -n 'settings watchdog: page not ready' "$E2E_LOG" | cut -d: -f1)
[ "$(tail -n +"$loads_before_reload" "$E2E_LOG" | grep -c 'settings: page load event')" -ge 1 ] \
  || fail "no page load after the reload"
wait_for_log "settings watchdog: still not ready, destroying window" 12
wait_for_no_window "认真的团子 · 设置" 10
kill -0 "$E2E_PID" || fail "the program ended with its settings window"

# Opening again creates a new window.
"$NIBBLET_E2E_BIN"
wait_for_count "open_settings: window created" 2 10
