#!/usr/bin/env bash
# The web process watch under heavy load: busy loops on every core several times over
# (NIBBLET_WATCH_BUSY, default 8 per core) and several pets (NIBBLET_WATCH_PETS, default 4), each in
# a private X server of its own, all started at once and started again every
# NIBBLET_WATCH_RESTART_SECS (default 150) so that their start-ups fall under the load too, a key
# press a second into each, for NIBBLET_WATCH_SECS (default 600). No web process is stopped, so no
# end may be logged: the run fails (exit 1) when a pet logs one. Then, still under the load, one
# pet's web process is stopped (SIGSTOP) and the time until its end is logged is printed: what
# a hang takes to be ended at that load. Prints the load average every minute.
# Usage: bench/web_process_watch/run.sh [BUILD_DIR]   (default: $NIBBLET_BUILD_DIR, else build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-${NIBBLET_BUILD_DIR:-$root/build}}
pets=${NIBBLET_WATCH_PETS:-4}
busy_per_core=${NIBBLET_WATCH_BUSY:-8}
secs=${NIBBLET_WATCH_SECS:-600}
restart_secs=${NIBBLET_WATCH_RESTART_SECS:-150}
bin=$build/nibblet
[ -x "$bin" ] || cmake --build "$build" --target nibblet >&2
export LC_ALL=C.UTF-8
# shellcheck source=../../scripts/xvfb.sh
source "$root/scripts/xvfb.sh"

work=$(mktemp -d /tmp/nibblet-bench-watch.XXXXXX)
busy=()
xservers=()
pet_pids=()
displays=()
cleanup() {
  local pid
  for pid in "${busy[@]}" "${pet_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pet_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for pid in "${xservers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_pet I: starts (again) pet I in its folder and X server.
start_pet() {
  local i=$1 dir=$work/pet$1
  [ -z "${pet_pids[$i]:-}" ] || { kill "${pet_pids[$i]}" 2>/dev/null || true; wait "${pet_pids[$i]}" 2>/dev/null || true; }
  # Each run's log is kept apart: the program writes its own afresh.
  [ ! -f "$dir/tmp/nibblet_debug.log" ] || cat "$dir/tmp/nibblet_debug.log" >> "$dir/all.log"
  rm -f "$dir/tmp/nibblet_debug.log"
  env -u DBUS_SESSION_BUS_ADDRESS -u NIBBLET_SIM_INPUT -u NIBBLET_AUTO_SETTINGS \
    DISPLAY="${displays[$i]}" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/run" APPDATA="$dir/appdata" \
    HOME="$dir/home" "$bin" > "$dir/stdout.txt" 2> "$dir/stderr.txt" &
  pet_pids[i]=$!
}

end_lines() { cat "$work"/pet*/all.log "$work"/pet*/tmp/nibblet_debug.log 2>/dev/null | grep -E 'the web process .*(crashed|exceeded|had not started|stopped answering)' || true; }

for i in $(seq 0 $((pets - 1))); do
  dir=$work/pet$i
  mkdir -p "$dir/tmp" "$dir/run" "$dir/appdata" "$dir/home"
  chmod 700 "$dir/run"
  start_private_xvfb
  displays[i]=$DISPLAY
  xservers[i]=$XVFB_PID
done
cores=$(nproc)
for _ in $(seq 1 $((cores * busy_per_core))); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done
echo "load: $((cores * busy_per_core)) busy loops on $cores cores, $pets pets started at once, again every ${restart_secs}s, for ${secs}s"
started=$(date +%s)
for i in $(seq 0 $((pets - 1))); do start_pet "$i"; done
last_restart=$started
last_minute=$started
while [ $(($(date +%s) - started)) -lt "$secs" ]; do
  for i in $(seq 0 $((pets - 1))); do DISPLAY=${displays[$i]} xdotool key a 2>/dev/null || true; done
  now=$(date +%s)
  if [ $((now - last_restart)) -ge "$restart_secs" ]; then
    for i in $(seq 0 $((pets - 1))); do start_pet "$i"; done
    last_restart=$now
  fi
  if [ $((now - last_minute)) -ge 60 ]; then
    echo "$((now - started)) s: load average $(cut -d' ' -f1-3 /proc/loadavg), ends logged: $(end_lines | wc -l)"
    last_minute=$now
  fi
  sleep 1
done
ends=$(end_lines)
echo "after ${secs}s: $(printf '%s' "$ends" | grep -c . || true) ends logged"
[ -z "$ends" ] || printf '%s\n' "$ends"

# A hang at that load: pet 0's web process stopped, timed until its end is logged.
log=$work/pet0/tmp/nibblet_debug.log
web=""
for _ in $(seq 1 600); do
  web=$(pgrep -P "${pet_pids[0]}" -f WebKitWebProcess | head -n 1 || true)
  [ -n "$web" ] && grep -q 'renderer created' "$log" 2>/dev/null && break
  sleep 0.5
done
before=$(grep -c 'stopped answering' "$log" || true)
kill -STOP "$web"
stopped=$(date +%s)
while [ "$(grep -c 'stopped answering' "$log" || true)" = "$before" ]; do
  [ $(($(date +%s) - stopped)) -lt 600 ] || { echo "the stopped web process was not ended within 600 s"; exit 1; }
  sleep 0.5
done
echo "a stopped web process, at load average $(cut -d' ' -f1 /proc/loadavg): ended $(($(date +%s) - stopped)) s after it stopped: $(grep 'stopped answering' "$log" | tail -n 1)"
[ -z "$ends" ]
