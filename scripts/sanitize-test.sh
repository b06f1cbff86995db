#!/usr/bin/env bash
# Builds the unit suites under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/) and under
# ThreadSanitizer (build-tsan/), and runs them with ctest; any report fails the run. Only the suites
# of the program's own logic: the framework and X11 hook suites drive GTK, WebKit and an X server,
# whose libraries are not built with the sanitizers (their leaks and unseen synchronisation would
# be reported as ours). Usage: sanitize-test.sh [asan|tsan]... (default: both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/utf8-locale.sh
source "$root/scripts/utf8-locale.sh"
use_utf8_locale
suites=(commands config global_hook input platform setup state_machine)
jobs=${NIBBLET_JOBS:-$(nproc)}
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

failed=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    asan) sanitize=address,undefined ;;
    tsan) sanitize=thread ;;
    *) echo "sanitize: unknown kind '$kind' (asan or tsan)" >&2; exit 2 ;;
  esac
  build=$root/build-$kind
  if [ ! -f "$build/build.ninja" ]; then
    mkdir -p "$build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNIBBLET_SANITIZE=$sanitize -DNIBBLET_WINDOWS_TESTS=OFF \
      -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=undefined > "$build/configure.log" 2>&1 \
      || { cat "$build/configure.log" >&2; exit 1; }
  fi
  targets=()
  for suite in "${suites[@]}"; do targets+=(--target "nibblet_${suite}_tests"); done
  cmake --build "$build" --parallel "$jobs" "${targets[@]}"
  # Only the suites built here have their tests listed; -L unit leaves out everything else.
  if (cd "$build" && ctest -L unit --output-on-failure --parallel "$jobs" --timeout 300); then
    echo "sanitize: $kind: every unit suite passed"
  else
    echo "sanitize: $kind: FAILED" >&2
    failed=1
  fi
done
exit $failed
