#!/usr/bin/env bash
# The kill test at length: tests/e2e/kill_storm.test.sh (which ctest runs with a few rounds) with
# KILL_ROUNDS rounds (default 200, or the first argument) against the test build in BUILD_DIR
# (default: $NIBBLET_BUILD_DIR, else build/). Each round starts the program on the file the last
# one left, storms it with set_config, wheel zoom, add_usage and window drags, and SIGKILLs it at a
# random moment; the file must always read back whole, never the defaults, never with an older
# usage_count than an add_usage that had answered. Prints the rounds, the answers seen and the time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${NIBBLET_BUILD_DIR:-$root/build}
export KILL_ROUNDS=${1:-${KILL_ROUNDS:-200}}
cmake --build "$build" --target nibblet_e2e >&2
export NIBBLET_SOURCE_DIR=$root NIBBLET_BUILD_DIR=$build NIBBLET_E2E_BIN=$build/tests/nibblet_e2e
started=$(date +%s)
bash "$root/tests/e2e/kill_storm.test.sh"
echo "kill_storm: passed in $(( $(date +%s) - started )) s ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
