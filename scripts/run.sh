#!/usr/bin/env bash
# Installs what is missing, builds and starts the pet. Without a display it starts Xvfb itself, turns
# on the diagnostic simulated input and the frame dump, and leaves a screenshot and the last dumped
# frame in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${NIBBLET_BUILD_DIR:-$root/build}
bin=$build/nibblet

if [ -n "${DISPLAY:-}" ]; then
  exec "$bin"
fi

echo "run: no DISPLAY, starting Xvfb with simulated input and frame dumps"
out=$root/out
mkdir -p "$out/tmp" "$out/config"
# shellcheck source=scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
start_private_xvfb
export TMPDIR=$out/tmp XDG_RUNTIME_DIR=$out/tmp APPDATA=$out/config
cfg=$APPDATA/Nibblet/config.json
mkdir -p "$(dirname "$cfg")"
if [ ! -f "$cfg" ]; then
  printf '{"debug_dump": true}' > "$cfg"
fi
NIBBLET_SIM_INPUT=1 "$bin" &
pid=$!
trap 'kill $pid 2>/dev/null || true; stop_private_xvfb' EXIT
seconds=${NIBBLET_RUN_SECONDS:-25}
sleep "$seconds"
/usr/bin/convert x:root -window root "$out/screenshot.png" 2>/dev/null \
  || /usr/bin/import -window root "$out/screenshot.png"
cp "$TMPDIR/nibblet_canvas.png" "$out/frame.png" 2>/dev/null || echo "run: no frame was dumped"
echo "run: screenshot in $out/screenshot.png, last frame in $out/frame.png, log in $TMPDIR/nibblet_debug.log"
