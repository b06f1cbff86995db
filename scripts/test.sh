#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the lint of the JavaScript and the
# layout of the C++ (scripts/lint.sh), the ctest suites (unit, page, end-to-end,
# Windows code under wine) in build/, then the unit suites under AddressSanitizer + UBSan and under
# ThreadSanitizer (scripts/sanitize-test.sh) and every fuzz target for a bounded time
# (scripts/fuzz-test.sh, NIBBLET_FUZZ_SECS each, all at once). Arguments go to the first ctest
# (e.g. -R e2e); with arguments only that ctest runs. Each stage runs even when one before it
# failed; the summary at the end names the stages that failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/utf8-locale.sh
source "$root/scripts/utf8-locale.sh"
use_utf8_locale
"$root/scripts/install-deps.sh" test
build=${NIBBLET_BUILD_DIR:-$root/build}
jobs=${NIBBLET_JOBS:-$(nproc)}
export NIBBLET_JOBS=$jobs

failed=()
summary=()
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
# cpu_now: sets cpu_seconds to the CPU time (user + system) used so far by the finished
# processes this script started. `times` must run in this shell: a subshell has no children.
cpu_now() {
  times > "$cpu_file"
  cpu_seconds=$(awk 'NR == 2 { gsub(/[ms]/, " "); print $1 * 60 + $2 + $3 * 60 + $4 }' "$cpu_file")
}
# stage NAME COMMAND...: runs one stage, times it (wall and CPU) and notes a failure.
stage() {
  local name=$1 began cpu status
  shift
  began=$(date +%s)
  cpu_now
  cpu=$cpu_seconds
  echo "=== test: $name"
  set +e
  "$@"
  status=$?
  set -e
  cpu_now
  summary+=("$(printf '%-16s %5s s wall %6.0f s CPU  %s' "$name" "$(($(date +%s) - began))" \
    "$(awk -v a="$cpu" -v b="$cpu_seconds" 'BEGIN { print b - a }')" \
    "$([ $status -eq 0 ] && echo ok || echo FAILED)")")
  [ $status -eq 0 ] || failed+=("$name")
}
run_ctest() {
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  "$root/scripts/build.sh" && (cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@")
}

if [ $# -eq 0 ]; then
  stage "lint" "$root/scripts/lint.sh"
fi
stage "build + ctest" run_ctest "$@"
if [ $# -eq 0 ]; then
  stage "asan+ubsan unit" "$root/scripts/sanitize-test.sh" asan
  stage "tsan unit" "$root/scripts/sanitize-test.sh" tsan
  stage "fuzz" "$root/scripts/fuzz-test.sh"
fi
# What each failed ctest said (scripts/failed-tests-report.sh), where the run ends.
[[ " ${failed[*]} " != *" build + ctest "* ]] || "$root/scripts/failed-tests-report.sh" "$build"
echo "=== test: summary ($(nproc) cores, $jobs jobs)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test: FAILED: ${failed[*]}" >&2
  exit 1
fi
