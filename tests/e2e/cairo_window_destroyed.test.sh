# Another X client destroys the windows of the program's connection that GTK did not make (cairo's
# unmapped 1x1 window), then the settings window is opened: what cairo and GTK then ask of the gone
# window fails, and none of it may end the program. Its settings window opens and stays.
source "$(dirname "$0")/lib.sh"
e2e_start_x
title="认真的团子 · 设置"
pet="认真的团子"

source "$(dirname "$0")/window_destroyer.sh"
e2e_start "$NIBBLET_BIN"
client=$(wait_for_window "$pet" 120)
# Until cairo has made its window, as the pet is first drawn.
for attempt in $(seq 1 300); do
  "$NIBBLET_WINDOW_DESTROYER" unnamed "$client" > "$E2E_WORK/unnamed.txt" 2>&1
  [ "$(destroyed_count unnamed)" -ge 1 ] && break
  sleep 0.2
done
[ "$(destroyed_count unnamed)" -ge 1 ] || fail "no window of the program without a GTK name"
destroyed=$(grep '^destroyed' "$E2E_WORK/unnamed.txt" | cut -d' ' -f2 | paste -sd'|')

"$NIBBLET_BIN"
for i in $(seq 1 300); do
  [ "$(count_log 'open_settings: window created')" -ge 1 ] && break
  expect_alive "settings window asked for after cairo's window was destroyed"
  sleep 0.1
done
wait_for_settings_ready 1
shown=$(wait_for_window "$title" 30 --onlyvisible)
sleep 1
expect_alive "settings opened after cairo's window was destroyed"
[ "$(window_id "$title")" = "$shown" ] || fail "the settings window did not stay"
[ "$(count_log "$(x_window_error_line "($destroyed)")")" -ge 1 ] \
  || fail "no error about the destroyed window ($destroyed) was ignored: $(grep 'x11:' "$E2E_LOG" || true)"
echo "cairo_window_destroyed: destroyed $destroyed; $(count_log "$IGNORED_X_ERROR") ignored error line(s)"
