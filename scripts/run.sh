#!/usr/bin/env bash
# Installs what is missing, builds and starts the pet. Without a display it starts Xvfb itself, turns
# on the diagnostic simulated input and the frame dump, and leaves a screenshot and the last dumped
# frame in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" nibblet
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
rm -f "$TMPDIR/nibblet_canvas.png"
NIBBLET_SIM_INPUT=1 "$bin" &
pid=$!
trap 'kill $pid 2>/dev/null || true; stop_private_xvfb' EXIT
# The simulated input types from 10 s to about 13.9 s, then pauses: the pet dazes from about
# 14.3 s and drums on the wooden fish from about 18 s. A frame is dumped every 3 s.
shoot() {
  /usr/bin/import -window root "$out/screenshot-$1.png"
  cp "$TMPDIR/nibblet_canvas.png" "$out/frame-$1.png" 2>/dev/null || echo "run: no frame dumped by $1"
}
sleep 13.2 && shoot typing
sleep 3.3 && shoot daze
sleep 6 && shoot muyu
cp "$out/screenshot-muyu.png" "$out/screenshot.png"
cp "$out/frame-muyu.png" "$out/frame.png" 2>/dev/null || true
echo "run: screenshots out/screenshot-{typing,daze,muyu}.png, frames out/frame-{typing,daze,muyu}.png"
echo "run: the debug log is out/tmp/nibblet_debug.log"
