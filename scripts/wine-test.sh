#!/usr/bin/env bash
# Runs the cross-compiled Windows tests under wine inside a private Xvfb. One wine prefix per build
# folder: its first start initialises it, later runs reuse it.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
exe=$build_dir/nibblet_windows_tests.exe
[ -f "$exe" ] || { echo "wine-test: $exe was not built" >&2; exit 1; }
export WINEPREFIX=$build_dir/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
here=$(cd "$(dirname "$0")" && pwd)
# Wine names Unix files in the locale's character set: the tests' folder names hold Chinese.
# shellcheck source=scripts/utf8-locale.sh
source "$here/utf8-locale.sh"
use_utf8_locale
# shellcheck source=scripts/xvfb.sh
source "$here/xvfb.sh"
start_private_xvfb
trap stop_private_xvfb EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
cd "$build_dir"
wine "$exe" --gtest_color=no "${@:2}"
