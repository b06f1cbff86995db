#!/usr/bin/env bash
# Configures (once) and builds into build/ (or $NIBBLET_BUILD_DIR): every target, or the targets
# named as arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NIBBLET_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" --parallel "${targets[@]}"
