# Another X client destroys the program's windows the moment they are mapped, round after round,
# with every core kept busy: the settings window while its page loads, the tray icon's window as it
# docks in a running tray, and every window but the pet. GTK, WebKit and cairo keep sending
# requests about such a window until its destroy notice is read, and some of the errors arrive
# while GDK has one of its own error traps pushed. None of it may end the program.
source "$(dirname "$0")/lib.sh"
e2e_start_x
title="认真的团子 · 设置"
pet="认真的团子"
settings_rounds=12
tray_starts=3

source "$(dirname "$0")/window_destroyer.sh"
keep_cores_busy

# The tray icon's window as it docks, then the settings window as its page loads.
start_destroyer tray tray
start_destroyer titled titled "$title"
e2e_start "$NIBBLET_BIN"
wait_for_destroyed tray 1
sleep 1
expect_alive "tray icon destroyed as it docked"
destroy_settings_windows "$settings_rounds" titled

# The tray icon again, from the start of a fresh program each time; then every window but the
# pet's, the settings windows as they come.
kill "$titled_pid"
for start in $(seq 1 "$tray_starts"); do
  e2e_stop
  e2e_start "$NIBBLET_BIN"
  wait_for_destroyed tray $((start + 1))
  sleep 1
  expect_alive "tray icon destroyed as it docked (start $start)"
  pet_window=$(wait_for_window "$pet" 30 --onlyvisible)
  start_destroyer "all_but_$start" all-but "$pet_window"
  for round in 1 2; do
    open_settings "$round"
    wait_for_destroyed "all_but_$start" "$round"
    sleep 0.2
  done
  sleep 1
  expect_alive "every window but the pet destroyed (start $start)"
  kill "$(eval echo "\$all_but_${start}_pid")"
  [ "$(window_id "$pet")" = "$pet_window" ] || fail "the pet window went"
done

# The program goes on: its settings window opens again and its page reports ready (without the
# load, within the watchdog's time).
kill "$tray_pid"
let_cores_rest
open_settings 3
wait_for_log "settings ready" 30
expect_alive "after the last round"
echo "vanished_window_race: $settings_rounds settings windows, $((tray_starts + 1)) tray icons and" \
  "$(cat "$E2E_WORK"/all_but_*.txt | grep -c '^destroyed') other windows destroyed;" \
  "$(count_log "$IGNORED_X_ERROR") ignored error line(s) in the last run"
