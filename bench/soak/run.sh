#!/usr/bin/env bash
# Soak: the real nibblet in a private X server with simulated input for a long time (default 30
# minutes, NIBBLET_SOAK_SECS) at 10 key presses a second, sent with xdotool (XTEST) on a wall-clock
# schedule so the rate holds even when the machine is busy. At the end every key sent must have been
# counted by the pet page (its usage_count in config.json). Prints the memory of every process of the
# program (RSS, PSS, USS from /proc) and of the X server at the start (after a warm-up of
# NIBBLET_SOAK_WARMUP_SECS, default 10) and at the end, with the growth, and a line per minute.
# Usage: bench/soak/run.sh [BUILD_DIR]   (default: $NIBBLET_BUILD_DIR, else build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-${NIBBLET_BUILD_DIR:-$root/build}}
soak_secs=${NIBBLET_SOAK_SECS:-1800}
warmup_secs=${NIBBLET_SOAK_WARMUP_SECS:-10}
keys_per_sec=10
bin=$build/nibblet
[ -x "$bin" ] || cmake --build "$build" --target nibblet >&2
export LC_ALL=C.UTF-8
trap 'echo "soak: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

# shellcheck source=../pet_sandbox.sh
source "$here/../pet_sandbox.sh"
pet_sandbox soak
config=$work/appdata/Nibblet/config.json
# The defaults, with the reminder every 1000 inputs (it shows and shakes the window on the way).
printf '{"usage_count": 0, "rest_interval": 1000}' > "$config"

# memory LABEL: one line per process of the program's tree and the X server:
#   LABEL pid name RSS PSS USS (kB)
memory() {
  local label=$1
  {
    "$root/bench/pet_cost/sample.sh" "$pet_pid"
    "$root/bench/pet_cost/sample.sh" "$XVFB_PID" | head -n 1 | awk '{ $2 = "Xvfb"; print }'
  } | while read -r pid name _ pss uss; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
    echo "$label $pid $name ${rss:-0} $pss $uss"
  done
}

usage_count() {
  node -e 'process.stdout.write(String(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).usage_count))' \
    "$config" 2>/dev/null || echo "?"
}

start_pet "$bin"
for _ in $(seq 1 600); do
  grep -q "renderer created" "$work/tmp/nibblet_debug.log" 2>/dev/null && break
  kill -0 "$pet_pid" 2>/dev/null || { echo "soak: nibblet ended during start-up" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  sleep 0.1
done
grep -q "renderer created" "$work/tmp/nibblet_debug.log" || { echo "soak: the pet page did not start within 60 s" >&2; exit 1; }
sleep "$warmup_secs"
memory start > "$work/memory.txt"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s.%N)

key_names=(a s d f j k l e r t u i o)
sent=0
late=0
for ((second = 0; second < soak_secs; second++)); do
  # Second N starts at started + N on the wall clock; a batch that starts late is counted.
  wait_s=$(awk -v s="$started" -v n="$second" -v now="$(date +%s.%N)" 'BEGIN { d = s + n - now; printf "%.3f", (d > 0 ? d : 0) }')
  if [ "$wait_s" = "0.000" ]; then late=$((late + 1)); else sleep "$wait_s"; fi
  batch=()
  for ((k = 0; k < keys_per_sec; k++)); do batch+=("${key_names[(sent + k) % ${#key_names[@]}]}"); done
  xdotool key --delay $((1000 / keys_per_sec - 20)) "${batch[@]}"
  sent=$((sent + keys_per_sec))
  if (( (second + 1) % 60 == 0 )); then
    kb=$(memory "$(( (second + 1) / 60 ))min" | awk '$3 != "Xvfb" { kb += $5 } END { print kb + 0 }')
    echo "soak: $(( (second + 1) / 60 )) min, keys sent $sent, counted $(usage_count), PSS of the program $((kb / 1024)) MiB"
  fi
  kill -0 "$pet_pid" 2>/dev/null || { echo "soak: nibblet ended after $sent keys" >&2; exit 1; }
done
elapsed=$(awk -v s="$started" -v now="$(date +%s.%N)" 'BEGIN { printf "%.0f", now - s }')
# The page saves its count in batches (every 3 s): wait for the last one.
counted=$(usage_count)
for _ in $(seq 1 300); do
  counted=$(usage_count)
  [ "$counted" = "$sent" ] && break
  sleep 0.1
done
memory end >> "$work/memory.txt"

echo "nibblet ($bin), $(nproc) cores, private Xvfb 1280x800x24, software rendering"
echo "load average at the start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "simulated input for ${elapsed} s at ${keys_per_sec} keys/s; batches that started late: $late"
printf "%-22s %9s %9s %9s %9s %9s %9s\n" "process" "RSS start" "RSS end" "PSS start" "PSS end" "USS start" "USS end"
awk '
  $1 == "start" { key = $3; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
                  rs[key] += $4; ps[key] += $5; us[key] += $6 }
  $1 == "end"   { key = $3; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
                  re[key] += $4; pe[key] += $5; ue[key] += $6 }
  END {
    for (i = 1; i <= n; i++) {
      k = order[i]
      printf "%-22s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", k, rs[k] / 1024, re[k] / 1024,
             ps[k] / 1024, pe[k] / 1024, us[k] / 1024, ue[k] / 1024
      if (k != "Xvfb") { trs += rs[k]; tre += re[k]; tps += ps[k]; tpe += pe[k]; tus += us[k]; tue += ue[k] }
    }
    printf "%-22s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", "program total", trs / 1024, tre / 1024,
           tps / 1024, tpe / 1024, tus / 1024, tue / 1024
  }' "$work/memory.txt"
echo "(MiB; start: after ${warmup_secs} s of warm-up, before the first key; end: after the last key was counted)"
echo "keys sent: $sent; counted by the pet page: $counted"
if [ "$counted" != "$sent" ]; then
  echo "soak: FAIL: $((sent - ${counted//[!0-9]/0})) keys were not counted" >&2
  exit 1
fi
