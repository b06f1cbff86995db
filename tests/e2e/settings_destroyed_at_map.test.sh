# Another X client destroys the settings window the moment it is mapped, 100 times, with every core
# kept busy. Among what cairo asks for on the window as it is drawn first are pixmaps in shared
# memory (MIT-SHM), which are never made when the window is already gone; freeing them fails
# later. None of it may end the program, and the settings window opens again afterwards.
source "$(dirname "$0")/lib.sh"
e2e_start_x
title="认真的团子 · 设置"
rounds=100

source "$(dirname "$0")/window_destroyer.sh"
keep_cores_busy
start_destroyer titled titled "$title"
e2e_start "$NIBBLET_BIN"
wait_for_log "input: listener thread spawned" 120
destroy_settings_windows "$rounds" titled

# Without the load, a page that loads within the watchdog's time (once the watchdogs of the
# destroyed windows, which read the same readiness flag, have given up).
kill "$titled_pid"
let_cores_rest
wait_until_past "$(nth_log_line 'open_settings: window created' "$rounds")" 16
open_settings $((rounds + 1))
wait_for_settings_ready $((rounds + 1))
expect_alive "after the last round"
echo "settings_destroyed_at_map: $rounds settings windows destroyed;" \
  "$(count_log "$IGNORED_X_ERROR") ignored error line(s)"
