#!/usr/bin/env bash
# Installs what building and running the pet need (not the test tools) when missing, builds and
# starts the pet. Without a display it starts Xvfb and a compositing manager itself, turns on the
# diagnostic simulated input and the frame dump, and leaves a screenshot and the last dumped frame
# in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/utf8-locale.sh
source "$root/scripts/utf8-locale.sh"
use_utf8_locale_if_needed
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" --no-tests nibblet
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
# A compositing manager, as on a desktop: the screenshots show the see-through pet over the screen.
compositor_pid=""
if command -v xcompmgr >/dev/null; then
  xcompmgr -n &
  compositor_pid=$!
fi
export TMPDIR=$out/tmp XDG_RUNTIME_DIR=$out/tmp APPDATA=$out/config
cfg=$APPDATA/Nibblet/config.json
mkdir -p "$(dirname "$cfg")"
if [ ! -f "$cfg" ]; then
  printf '{"debug_dump": true}' > "$cfg"
fi
rm -f "$TMPDIR/nibblet_canvas.png"
NIBBLET_SIM_INPUT=1 "$bin" &
pid=$!
trap 'kill $pid $compositor_pid 2>/dev/null || true; stop_private_xvfb' EXIT
# The simulated input starts typing 10 s after start-up and pauses 24 s after each burst of keys:
# the pet types, then dazes, then drums on the wooden fish. Each frame dump (every 3 s) writes the
# picture and then the status file, whose first line names the state at that moment.
status=$TMPDIR/nibblet_debug.txt
rm -f "$status"
# shoot STATE SECONDS: waits for a dump taken in STATE, keeps it and a screenshot.
shoot() {
  local i
  for i in $(seq 1 $(($2 * 5))); do
    if grep -q "^state=$1 " "$status" 2>/dev/null; then
      cp "$TMPDIR/nibblet_canvas.png" "$out/frame-$1.png"
      /usr/bin/import -window root "$out/screenshot-$1.png"
      echo "run: $1 at $(head -n 1 "$status")"
      return 0
    fi
    sleep 0.2
  done
  echo "run: no frame in state $1 within $2 s"
}
shoot muyu 20    # idle before the first burst
shoot busy 20
shoot daze 10
shoot muyu 15
cp "$out/screenshot-muyu.png" "$out/screenshot.png" 2>/dev/null || true
cp "$out/frame-muyu.png" "$out/frame.png" 2>/dev/null || true
echo "run: screenshots out/screenshot-{busy,daze,muyu}.png, frames out/frame-{busy,daze,muyu}.png"
echo "run: the debug log is out/tmp/nibblet_debug.log"
