# On a Wayland session GTK runs on XWayland (here: the private X server, with WAYLAND_DISPLAY naming
# a Wayland display that does not exist), and the user is told once, in the debug log and in the
# settings page's input warning, which input the program sees there.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# settings_shot NAME: starts the program, waits for its settings page (opened 4 s after start) to
# report ready and keeps a picture of the settings window as NAME.png, then ends the program.
settings_shot() {
  NIBBLET_AUTO_SETTINGS=1 e2e_start "$NIBBLET_BIN"
  wait_for_settings_ready 1
  local win i
  win=$(window_id "认真的团子 · 设置")
  [ -n "$win" ] || fail "no settings window"
  # The warning arrives as an event after the page reported ready: wait for the picture to settle.
  for i in $(seq 1 80); do
    import -window "$win" "$E2E_ARTIFACTS/$1.png"
    [ "$1" = x11 ] && break
    at_least "$(difference "$E2E_ARTIFACTS/x11.png" "$E2E_ARTIFACTS/$1.png")" 0.002 && break
    sleep 0.25
  done
  cp "$E2E_LOG" "$E2E_ARTIFACTS/$1.log"
}
# difference A B: the mean absolute difference of two pictures, 0 to 1.
difference() { { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
stop_program() {
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=()
  rm -f "$E2E_LOG"
}

unset WAYLAND_DISPLAY XDG_SESSION_TYPE GDK_BACKEND
settings_shot x11
[ "$(count_log '^\[[0-9]+\] display: ')" -eq 0 ] || fail "a session notice on an X11 session"
stop_program

export WAYLAND_DISPLAY=wayland-nibblet-test XDG_SESSION_TYPE=wayland
settings_shot wayland
# One notice, right after the start-up line.
sed -n 2p "$E2E_LOG" | grep -q '^\[[0-9]*\] display: Wayland 会话：程序运行在 XWayland 上' \
  || fail "no session notice after the start-up line: $(sed -n 2p "$E2E_LOG")"
[ "$(count_log 'display: ')" -eq 1 ] || fail "the notice was logged $(count_log 'display: ') times"
web=$(web_process)
tr '\0' '\n' < "/proc/$web/environ" | grep -qx 'GDK_BACKEND=x11' || fail "the web process does not run on X11"
# The settings page shows its warning: the only difference between the two pictures.
at_least "$(difference "$E2E_ARTIFACTS/x11.png" "$E2E_ARTIFACTS/wayland.png")" 0.002 \
  || fail "the settings page shows no warning on a Wayland session"
stop_program
