#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz/ (or $NIBBLET_FUZZ_BUILD_DIR) and runs every one of them at the same time for
# NIBBLET_FUZZ_SECS seconds (default 60) on its corpus. New inputs go to the build folder, never
# into the sources; a crash leaves its input in build-fuzz/crashes/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NIBBLET_FUZZ_BUILD_DIR:-$root/build-fuzz}
secs=${NIBBLET_FUZZ_SECS:-60}
# shellcheck source=scripts/utf8-locale.sh
source "$root/scripts/utf8-locale.sh"
use_utf8_locale
if [ ! -f "$build/build.ninja" ]; then
  mkdir -p "$build"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNIBBLET_TESTS=OFF -DNIBBLET_FUZZ=ON -DNIBBLET_SANITIZE=fuzzer-no-link,address,undefined \
    -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=undefined > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }
fi
targets=$(sed -n 's/^set(NIBBLET_FUZZ_TARGETS \(.*\))$/\1/p' "$root/tests/fuzz/targets.cmake")
[ -n "$targets" ] || { echo "fuzz: no targets in tests/fuzz/targets.cmake" >&2; exit 1; }
build_targets=()
for t in $targets; do build_targets+=(--target "${t}_fuzz"); done
cmake --build "$build" --parallel "${NIBBLET_JOBS:-$(nproc)}" "${build_targets[@]}"

mkdir -p "$build/crashes" "$build/logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in $targets; do
  mkdir -p "$build/corpus/$t"
  # The first folder takes what the run finds; the seeds are only read.
  "$build/tests/fuzz/${t}_fuzz" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$root/tests/fuzz/corpus/$t" \
    > "$build/logs/$t.log" 2>&1 &
  pids+=("$!")
done
failed=0
i=0
for t in $targets; do
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
    echo "fuzz: $t: ${runs:-?} inputs in ${secs} s, no failure"
  else
    echo "fuzz: $t FAILED (log: $build/logs/$t.log):" >&2
    grep -E "ERROR|SUMMARY|runtime error|deadly signal|Test unit written" "$build/logs/$t.log" | head -n 20 >&2
    failed=1
  fi
  i=$((i + 1))
done
exit $failed
