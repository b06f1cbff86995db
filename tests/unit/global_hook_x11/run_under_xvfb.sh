#!/usr/bin/env bash
# Usage: run_under_xvfb.sh [Xvfb arguments] -- command [arguments]
# Runs the command with DISPLAY set to a private Xvfb started with the given arguments. The server
# picks its own free display number (-displayfd), so parallel runs never share a server.
set -euo pipefail
xvfb_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  xvfb_args+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift

fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp "${xvfb_args[@]}" \
  3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
read -r -t 20 number <"$fifo_dir/display" || {
  echo "run_under_xvfb: Xvfb did not start" >&2
  exit 1
}
export DISPLAY=":$number"
"$@"
