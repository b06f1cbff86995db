#!/usr/bin/env bash
# The cost of handing a canvas's pixels to the program through a script message, per way (see
# handover.cpp): the modes run at the same time, each in a private X server, for NIBBLET_BENCH_SECS
# (default 30) after 5 s of warm-up; prints the CPU of each process in % of one core and the frames
# that arrived.
# Usage: bench/frame_handover/run.sh [SIDE [FPS [MODE...]]]
#   default 221 60 string tiny: the pet's size while it types ("array" posts the image data itself)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
side=${1:-221}
fps=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(string tiny)
secs=${NIBBLET_BENCH_SECS:-30}
warm=5
tick=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/nibblet-frame-handover.XXXXXX)
pids=()
xservers=()
cleanup() {
  for p in "${pids[@]}" "${xservers[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck disable=SC2046
g++ -O2 -std=c++20 -o "$work/frame_handover" "$here/handover.cpp" $(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck source=../../scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
for m in "${modes[@]}"; do
  start_private_xvfb
  xservers+=("$XVFB_PID")
  WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 "$work/frame_handover" "$m" "$side" "$fps" 600 > "$work/$m.out" &
  pids+=($!)
done
sleep "$warm"
for i in "${!modes[@]}"; do "$root/bench/pet_cost/sample.sh" "${pids[$i]}" > "$work/${modes[$i]}.0"; done
sleep "$secs"
for i in "${!modes[@]}"; do "$root/bench/pet_cost/sample.sh" "${pids[$i]}" > "$work/${modes[$i]}.1"; done
kill -TERM "${pids[@]}"
wait "${pids[@]}" || true
echo "frame_handover: ${side}x${side} RGBA at ${fps}/s for ${secs} s, the modes at once; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for m in "${modes[@]}"; do
  awk -v m="$m" -v tick="$tick" -v secs="$secs" '
    FILENAME == ARGV[1] { begin[$1] = $3; next }
    { used = $3 - ($1 in begin ? begin[$1] : 0); per[$2] += used; total += used }
    END {
      printf "  %-6s total %5.1f %%", m, 100 * total / tick / secs
      for (n in per) if (per[n] > 0) printf "   %s %.1f", n, 100 * per[n] / tick / secs
      printf "\n"
    }' "$work/$m.0" "$work/$m.1"
  echo "         $(cat "$work/$m.out")"
done
