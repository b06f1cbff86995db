# Sourced: start_private_xvfb starts an X server on a display number that the server picks itself
# (so parallel tests never share one) and exports DISPLAY; stop_private_xvfb ends it. Extra
# arguments go to Xvfb (e.g. -extension RECORD). -noreset: by default the server resets itself
# when its last client leaves, and a client connecting during the reset is refused, which happens
# between two short-lived clients of a test on a loaded machine.
start_private_xvfb() {
  local fifo_dir
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/display"
  Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset "$@" 9>"$fifo_dir/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number=""
  # The server writes its display number once it is ready; a loaded machine can take a minute.
  read -r -t 120 number < "$fifo_dir/display" || true
  rm -rf "$fifo_dir"
  if [ -z "$number" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "xvfb: no X server could be started within 120 s" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

stop_private_xvfb() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait "${XVFB_PID:-}" 2>/dev/null || true
}
