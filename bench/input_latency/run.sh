#!/usr/bin/env bash
# Builds the benchmark and runs it inside a private Xvfb. Arguments go to the benchmark
# (--presses N, --interval-us N).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${NIBBLET_BENCH_BUILD:-$root/build-bench-input}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target input_latency_bench >/dev/null
# shellcheck source=scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
start_private_xvfb
trap stop_private_xvfb EXIT
"$build/input_latency_bench" "$@"
