#!/usr/bin/env bash
# Builds and runs sampling_cost.cpp (with the program's own RunQueueWaits) and prints its figure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -I"$root/src" "$here/sampling_cost.cpp" "$root/src/framework/run_queue_waits.cpp" \
  "$root/src/framework/child_processes.cpp" -o "$out/sampling_cost" -lpthread
"$out/sampling_cost"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
