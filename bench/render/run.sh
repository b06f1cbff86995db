#!/usr/bin/env bash
# Times the scene renderer in the real web view under a private X server and prints, per state,
# the median and 99th percentile of one render() call in ms (means over batches of 20 calls, since
# the engine's clock steps in whole ms), the same for the call plus a one-pixel read-back, which
# makes the engine finish the frame, and the share of single calls of 2 ms or more; with the
# static layers (as the pet page runs) and drawing everything directly, for comparison.
# Each model of the model list is timed in turn (NIBBLET_BENCH_MODELS=id,id,... picks some).
# Usage: bench/render/run.sh [BUILD_DIR] [FRAMES]   (BUILD_DIR holds tests/tools/webview_shot;
# default: $NIBBLET_BUILD_DIR, else build/; it is built there when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${NIBBLET_BUILD_DIR:-$root/build}}
frames=${2:-2000}
query="frames=$frames"
[ -z "${NIBBLET_BENCH_MODELS:-}" ] || query="$query&models=$NIBBLET_BENCH_MODELS"
shot=${NIBBLET_WEBSHOT:-$build/tests/tools/webview_shot}
if [ ! -x "$shot" ]; then
  cmake --build "$build" --target webview_shot >&2
fi
# shellcheck source=../../scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
start_private_xvfb
trap stop_private_xvfb EXIT
report=$(mktemp)
trap 'rm -f "$report"; stop_private_xvfb' EXIT
"$shot" --timeout 300 --size 300x300 --query "$query" "$root/bench/render/index.html" "$report" >/dev/null
node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const f = (v) => v.toFixed(3).padStart(7);
console.log(`render() at ${r.size}x${r.size} css px, ratio ${r.devicePixelRatio}, ${r.frames} frames per state, batches of ${r.batch}, clock step ${r.clockStepMs.toFixed(3)} ms`);
console.log("model   mode     state   median      p99   flushed median  flushed p99   calls >= 2 ms   (ms)");
for (const [key, states] of Object.entries(r.results)) {
  const [model, mode] = key.split(" ");
  for (const [name, s] of Object.entries(states)) {
    const share = (100 * s.slowShare).toFixed(1).padStart(5) + " %";
    console.log(`${model.padEnd(7)} ${mode.padEnd(8)} ${name.padEnd(6)} ${f(s.call.median)}  ${f(s.call.p99)}      ${f(s.flushed.median)}      ${f(s.flushed.p99)}        ${share}`);
  }
}' "$report"
