#!/usr/bin/env bash
# Configures (once) and builds into build/ (or $NIBBLET_BUILD_DIR): every target, or the targets
# named as arguments. With --no-tests a new build folder is configured without the tests (they need
# the test tools: GoogleTest, Node.js, mingw-w64 and wine); a folder configured that way gets them
# back on the next build without --no-tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NIBBLET_BUILD_DIR:-$root/build}
with_tests=ON
if [ "${1:-}" = "--no-tests" ]; then
  with_tests=OFF
  shift
fi
configured_tests=$(sed -n 's/^NIBBLET_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DNIBBLET_TESTS=$with_tests -DNIBBLET_WINDOWS_TESTS=$with_tests
elif [ "$with_tests" = ON ] && [ "$configured_tests" = OFF ]; then
  cmake -S "$root" -B "$build" -DNIBBLET_TESTS=ON -DNIBBLET_WINDOWS_TESTS=ON
fi
# NIBBLET_JOBS caps the parallel jobs (default: the build tool's own choice).
args=(--parallel ${NIBBLET_JOBS:+"$NIBBLET_JOBS"})
for target in "$@"; do args+=(--target "$target"); done
cmake --build "$build" "${args[@]}"
