#!/usr/bin/env bash
# Input latency from an XTEST key press, each part in its own private Xvfb:
#   hook: to the forwarder's pet://key, through the real RECORD hook, channel and forwarder in one
#         process (input_latency_bench);
#   page: to the handler in the pet window's page, through the whole program (the e2e build, its
#         pet window showing tests/e2e/pages/latency.html): once with the real pet page running
#         beside the stamping listener, once with the stamping listener alone. key_injector records
#         the wall-clock time of each press; the page stamps the same clock.
# Usage: bench/input_latency/run.sh [hook|page] [--presses N] [--interval-us N]
#   Without hook or page both parts run. The options go to the injector of each part that runs
#   (defaults: hook 500 presses 2 ms apart, page 500 presses 20 ms apart).
#   NIBBLET_BENCH_BUILD: where the benchmark programs are built (default build-bench-input/);
#   NIBBLET_BUILD_DIR: the project build that holds tests/nibblet_e2e (default build/); its
#   nibblet_e2e is brought up to date first, so that latency.html is embedded.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
parts=(hook page)
case "${1:-}" in
  hook | page)
    parts=("$1")
    shift
    ;;
esac
bench_build=${NIBBLET_BENCH_BUILD:-$root/build-bench-input}
project_build=${NIBBLET_BUILD_DIR:-$root/build}
cmake -S "$here" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$bench_build" --target input_latency_bench key_injector >/dev/null
if [[ " ${parts[*]} " == *" page "* ]]; then
  cmake --build "$project_build" --target nibblet_e2e >/dev/null
fi
# shellcheck source=../../scripts/xvfb.sh
source "$root/scripts/xvfb.sh"

hook_part() {
  start_private_xvfb
  "$bench_build/input_latency_bench" "$@"
  stop_private_xvfb
}

page_pid=""
page_work=""
page_cleanup() {
  if [ -n "$page_pid" ]; then
    kill "$page_pid" 2>/dev/null || true
    wait "$page_pid" 2>/dev/null || true
    page_pid=""
  fi
  [ -n "$page_work" ] && rm -rf "$page_work"
  page_work=""
}

# page_run PET LABEL INJECTOR_ARGS...: one run of the program with the latency page (#pet=PET).
page_run() {
  local pet=$1 label=$2
  shift 2
  page_work=$(mktemp -d /tmp/nibblet-bench-latency.XXXXXX)
  mkdir -p "$page_work/tmp" "$page_work/run" "$page_work/appdata" "$page_work/home"
  chmod 700 "$page_work/run"
  local log=$page_work/tmp/nibblet_debug.log
  env -u DBUS_SESSION_BUS_ADDRESS -u NIBBLET_SIM_INPUT -u NIBBLET_AUTO_SETTINGS \
    TMPDIR="$page_work/tmp" XDG_RUNTIME_DIR="$page_work/run" APPDATA="$page_work/appdata" \
    HOME="$page_work/home" NIBBLET_E2E_MAIN_PAGE="test/latency.html#pet=$pet" \
    "$project_build/tests/nibblet_e2e" > "$page_work/stdout.txt" 2> "$page_work/stderr.txt" &
  page_pid=$!
  for _ in $(seq 1 200); do
    grep -q "latency: ready" "$log" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -q "latency: ready" "$log" 2>/dev/null; then
    echo "$label: the latency page did not start within 20 s" >&2
    tail -n 20 "$log" "$page_work/stderr.txt" >&2 2>/dev/null || true
    page_cleanup
    return 1
  fi
  # The pet page's own listeners subscribe a moment after it loads.
  sleep 1
  "$bench_build/key_injector" "$@" > "$page_work/injected.txt"
  # The page sends its last batch after a quiet spell; wait until the log stops growing.
  local size=-1
  for _ in $(seq 1 50); do
    sleep 0.2
    local now_size
    now_size=$(stat -c %s "$log")
    [ "$now_size" = "$size" ] && break
    size=$now_size
  done
  node "$here/match_stamps.mjs" "$page_work/injected.txt" "$log" "$label"
  page_cleanup
}

page_part() {
  local args=("$@")
  [[ " ${args[*]-} " == *" --presses "* ]] || args+=(--presses 500)
  [[ " ${args[*]-} " == *" --interval-us "* ]] || args+=(--interval-us 20000)
  start_private_xvfb
  # The pointer away from the pet, so that the presses go to the root window.
  xdotool mousemove 0 0
  echo "XTEST key press -> page handler, whole program ($project_build/tests/nibblet_e2e), ${args[*]}"
  page_run 1 "with the pet page running" "${args[@]}"
  page_run 0 "latency page alone" "${args[@]}"
  stop_private_xvfb
}

trap 'page_cleanup; stop_private_xvfb' EXIT
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for part in "${parts[@]}"; do
  "${part}_part" "$@"
done
