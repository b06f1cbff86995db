#!/usr/bin/env bash
# Usage: run_under_xvfb.sh [Xvfb arguments] -- command [arguments]
# Runs the command with DISPLAY set to a private Xvfb started with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "${NIBBLET_SOURCE_DIR:-$here/../../..}/scripts/xvfb.sh"
xvfb_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  xvfb_args+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
start_private_xvfb "${xvfb_args[@]}"
trap stop_private_xvfb EXIT
"$@"
