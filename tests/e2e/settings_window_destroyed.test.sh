# Another X client destroys the settings window (XDestroyWindow, what a window manager's force-close
# does): the program goes on as if the user had closed it, and the next "open settings" creates a
# new window whose page reports ready, so it stays.
source "$(dirname "$0")/lib.sh"
e2e_start_x
title="认真的团子 · 设置"

e2e_start "$NIBBLET_BIN"
"$NIBBLET_BIN"
wait_for_log "open_settings: window created" 30
first=$(wait_for_window "$title" 30)
wait_for_settings_ready 1

xdotool windowclose "$first"
first_hex=$(printf '0x%x' "$first")
wait_for_no_window "$title" 10
sleep 2
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended when its settings window was destroyed: $(tail -n 5 "$E2E_WORK/stderr.txt")"
! grep -q "X Window System error" "$E2E_WORK/stderr.txt" || fail "an X error was reported"
# An ignored error is logged once per window, never for another window.
first_lines=$(count_log "$(x_window_error_line "$first_hex")")
[ "$first_lines" -le 1 ] || fail "the destroyed window's error was logged more than once"
[ "$(count_log "$(x_window_error_line '0x[0-9a-f]+')")" -eq "$first_lines" ] \
  || fail "a window error about another window than the settings window was ignored"

# A second copy opens the settings window again: a new window, and its page reports ready.
"$NIBBLET_BIN"
wait_for_count "open_settings: window created" 2 30
second=$(wait_for_window "$title" 30)
[ "$second" != "$first" ] || fail "the destroyed window came back"
[ "$(xwininfo -id "$second" | awk '/Map State:/{print $NF}')" = "IsViewable" ] || fail "the new settings window is not shown"
wait_for_settings_ready 2
# Within 16 s of the new window both watchdogs have ended: the destroyed window's acts on that one
# only, and the new one's finds the flag set by the new page.
wait_until_past "$(nth_log_line "open_settings: window created" 2)" 16
[ "$(window_id "$title")" = "$second" ] || fail "the new settings window did not stay: $(grep 'settings watchdog' "$E2E_LOG")"
kill -0 "$E2E_PID" || fail "the program ended"
echo "settings_window_destroyed: $(count_log "$(x_window_error_line '0x[0-9a-f]+')") ignored window error line(s)"
