#!/usr/bin/env bash
# Runs a test executable against a private X server of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "${NIBBLET_SOURCE_DIR:-$here/../../..}/scripts/xvfb.sh"
start_private_xvfb
trap stop_private_xvfb EXIT
# No session bus, accessibility bus or GL: the suite needs none of them.
unset DBUS_SESSION_BUS_ADDRESS
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1
"$@"
