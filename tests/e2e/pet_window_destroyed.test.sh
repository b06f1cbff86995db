# Another X client destroys the pet window (XDestroyWindow, what a window manager's force-close
# does). That closes it as a system close would: with no other window open the program ends with
# code 0 and without saving the window's position; with the settings window open the program goes on
# until that one is closed too.
source "$(dirname "$0")/lib.sh"
e2e_start_x
pet="认真的团子"
settings="认真的团子 · 设置"

# The pet window's id (the tray icon's unmapped window has the same title).
pet_window() { wait_for_window "$pet" 30 --onlyvisible; }

# expect_clean_end WHAT: the program ended with 0 and no X error.
expect_clean_end() {
  wait_for_exit 10
  [ "$E2E_CODE" -eq 0 ] || fail "$1: the program ended with $E2E_CODE: $(tail -n 5 "$E2E_WORK/stderr.txt")"
  ! grep -q "X Window System error" "$E2E_WORK/stderr.txt" || fail "$1: an X error was reported"
}

# The pet window alone; its position is left to the ticker (first save 10 s after start).
e2e_start "$NIBBLET_BIN"
main_window=$(pet_window)
xdotool windowclose "$main_window"
expect_clean_end "pet window alone"
[ "$(config_value pos_x) $(config_value pos_y)" = "-1 -1" ] || fail "the position was saved on close"

# With the settings window open, destroying the pet window leaves the program and the settings
# window; destroying that one ends the program.
rm -f "$E2E_LOG"
e2e_start "$NIBBLET_BIN"
"$NIBBLET_BIN"
second=$(wait_for_window "$settings" 15)
main_window=$(pet_window)
xdotool windowclose "$main_window"
sleep 2
! xwininfo -id "$main_window" > /dev/null 2>&1 || fail "the pet window is still there"
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended with its settings window open: $(tail -n 5 "$E2E_WORK/stderr.txt")"
[ -n "$(window_id "$settings")" ] || fail "the settings window went with the pet window"
xdotool windowclose "$second"
expect_clean_end "settings window after the pet window"
