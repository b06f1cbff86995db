#!/usr/bin/env bash
# What the whole running program costs: the real nibblet with all its processes (the web process and
# the network process are its children), in a private X server. Prints, for three phases, the CPU
# time used per second of wall time (utime + stime of every process from /proc, in % of one core)
# and the proportional and unique set sizes of all the processes (from smaps_rollup; PSS sampled
# every 2 s):
#   (a) start: from the launch to the end of the first NIBBLET_BENCH_START_SECS (default 10);
#   (b) idle: no input at all, the pet in muyu (idle_timeout_secs 3);
#   (c) typing: 10 key presses per second sent with xdotool (XTEST, to whatever is under the
#       pointer, which is parked at the screen's corner away from the pet).
# The X server's own CPU time is shown apart (not in the totals), and so is how busy the whole
# machine was, since both CPU figures rise when other work shares the cores.
# Usage: bench/pet_cost/run.sh [BUILD_DIR]   (BUILD_DIR holds nibblet; default: $NIBBLET_BUILD_DIR,
# else build/; it is built there when missing). NIBBLET_BENCH_SECS sets the length of phases (b)
# and (c) in seconds (default 60). NIBBLET_BENCH_COMPOSITOR=1 runs a compositing manager (xcompmgr)
# in the X server, as a desktop does: the pet window is then see-through and renders through WebKit's
# compositor; without one it has an opaque background. The compositing manager's own CPU is not counted.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-${NIBBLET_BUILD_DIR:-$root/build}}
phase_secs=${NIBBLET_BENCH_SECS:-60}
start_secs=${NIBBLET_BENCH_START_SECS:-10}
keys_per_sec=10
pss_every=2
bin=$build/nibblet
if [ ! -x "$bin" ]; then
  cmake --build "$build" --target nibblet >&2
fi
tick=$(getconf CLK_TCK)

# shellcheck source=../pet_sandbox.sh
source "$here/../pet_sandbox.sh"
pet_sandbox pet-cost
mkdir -p "$work/samples"
# The defaults, but muyu 3 s after the last input (the shortest the settings offer).
cat > "$work/appdata/Nibblet/config.json" <<'JSON'
{
  "idle_timeout_secs": 3,
  "anim_speed": "normal",
  "scale": 0.65,
  "opacity": 1.0,
  "click_through": false,
  "sound_enabled": true,
  "model_id": "classic",
  "usage_count": 0,
  "rest_reminder": true,
  "rest_interval": 1000,
  "pos_x": -1,
  "pos_y": -1,
  "debug_dump": false
}
JSON

# NIBBLET_BENCH_COMPOSITOR=1: a compositing manager runs, so the pet window is see-through.
compositor_pid=""
if [ "${NIBBLET_BENCH_COMPOSITOR:-0}" = 1 ]; then
  xcompmgr -n &
  compositor_pid=$!
  BENCH_PIDS+=("$compositor_pid")
fi

now() { date +%s.%N; }

# snapshot FILE: the program's processes, then the X server, as sample.sh prints them.
snapshot() {
  "$here/sample.sh" "$pet_pid" > "$1"
  "$here/sample.sh" "$XVFB_PID" | awk '{ $2 = "X-server"; print }' | head -n 1 >> "$1"
}

# measure NAME SECONDS BEGIN_FILE BEGIN_TIME: snapshots every $pss_every s until SECONDS after
# BEGIN_TIME; leaves NAME.end (the last snapshot), NAME.wall (seconds), NAME.pss (the total PSS
# of the program's processes at each snapshot, kB) and NAME.stat (the machine's CPU counters
# before and after).
measure() {
  local name=$1 secs=$2 begin_file=$3 begin=$4 left
  cp "$begin_file" "$work/samples/$name.begin"
  head -n 1 /proc/stat > "$work/samples/$name.stat"
  : > "$work/samples/$name.pss"
  while :; do
    left=$(awk -v b="$begin" -v s="$secs" -v n="$(now)" 'BEGIN { printf "%.3f", b + s - n }')
    if awk -v l="$left" 'BEGIN { exit !(l > 0) }'; then
      sleep "$(awk -v l="$left" -v e="$pss_every" 'BEGIN { print (l < e ? l : e) }')"
    fi
    local at
    at=$(now)
    snapshot "$work/samples/$name.snap"
    awk '$2 != "X-server" { kb += $4 } END { print kb + 0 }' "$work/samples/$name.snap" >> "$work/samples/$name.pss"
    if awk -v b="$begin" -v s="$secs" -v a="$at" 'BEGIN { exit !(a >= b + s) }'; then
      mv "$work/samples/$name.snap" "$work/samples/$name.end"
      head -n 1 /proc/stat >> "$work/samples/$name.stat"
      awk -v b="$begin" -v a="$at" 'BEGIN { printf "%.2f\n", a - b }' > "$work/samples/$name.wall"
      return
    fi
  done
}

# (a) From the launch: every process starts from zero CPU time, so the begin snapshot holds only
# the X server.
"$here/sample.sh" "$XVFB_PID" | awk '{ $2 = "X-server"; print }' | head -n 1 > "$work/samples/launch"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
launched=$(now)
start_pet "$bin"
measure start "$start_secs" "$work/samples/launch" "$launched"
if ! kill -0 "$pet_pid" 2>/dev/null; then
  echo "nibblet ended during start-up:" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi
if ! grep -q "startup: webview2=" "$work/tmp/nibblet_debug.log" 2>/dev/null; then
  echo "nibblet did not start its pet window within ${start_secs} s" >&2
  exit 1
fi

# (b) Idle: without input the pet is in muyu 3 s after the launch.
idle_wait=$(awk -v l="$launched" -v n="$(now)" 'BEGIN { d = l + 4 - n; print (d > 0 ? d : 0) }')
sleep "$idle_wait"
snapshot "$work/samples/idle.from"
measure idle "$phase_secs" "$work/samples/idle.from" "$(now)"

# (c) Typing: one xdotool run types for the whole phase plus a second before and after it.
keys=$(( keys_per_sec * (phase_secs + 2) ))
key_names=(a s d f j k l e r t u i o)
key_list=()
for ((k = 0; k < keys; k++)); do key_list+=("${key_names[k % ${#key_names[@]}]}"); done
xdotool key --delay $(( 1000 / keys_per_sec )) "${key_list[@]}" &
typist_pid=$!
BENCH_PIDS+=("$typist_pid")
sleep 1
snapshot "$work/samples/typing.from"
measure typing "$phase_secs" "$work/samples/typing.from" "$(now)"
wait "$typist_pid" 2>/dev/null || true
BENCH_PIDS=()
# The pet page saves its input count in batches; give it a moment.
sleep 3
counted=$(node -e 'process.stdout.write(String(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).usage_count))' \
  "$work/appdata/Nibblet/config.json" 2>/dev/null || echo "?")

# The table.
report() {
  local name=$1 label=$2
  local busy
  # How busy the whole machine was meanwhile (all cores, every process), in %.
  busy=$(awk '{ idle = $5 + $6; total = 0; for (i = 2; i <= 9; i++) total += $i }
              NR == 1 { i0 = idle; t0 = total } NR == 2 { printf "%.0f", 100 * (1 - (idle - i0) / (total - t0)) }' \
    "$work/samples/$name.stat")
  awk -v tick="$tick" -v label="$label" -v wall="$(cat "$work/samples/$name.wall")" -v busy="$busy" '
    FNR == 1 { file++ }
    file == 1 { begin[$1] = $3; next }
    file == 2 { if ($1 > max) max = $1; next }
    {
      used = $3 - ($1 in begin ? begin[$1] : 0)
      if ($2 == "X-server") { x = used; next }
      cpu += used; pss += $4; uss += $5
      per_cpu[$2] += used; per_pss[$2] += $4; per_uss[$2] += $5
      if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 }
    }
    END {
      printf "%-26s %6.1f %10.1f %8.1f %8.1f %8.1f %10.1f %9s\n", label, wall, 100 * cpu / tick / wall,
             pss / 1024, max / 1024, uss / 1024, 100 * x / tick / wall, busy
      for (i = 1; i <= n; i++)
        printf "    %-22s %6s %10.1f %8.1f %8s %8.1f\n", order[i], "", 100 * per_cpu[order[i]] / tick / wall,
               per_pss[order[i]] / 1024, "", per_uss[order[i]] / 1024
    }' "$work/samples/$name.begin" "$work/samples/$name.pss" "$work/samples/$name.end"
}
compositing=$([ -n "$compositor_pid" ] && echo "with xcompmgr" || echo "no compositing manager")
echo "nibblet ($bin), $(nproc) cores, private Xvfb 1280x800x24 ($compositing), software rendering"
echo "load average at the launch: $load_before; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-26s %6s %10s %8s %8s %8s %10s %9s\n" "phase" "wall s" "CPU % core" "PSS MiB" "PSS max" "USS MiB" "X server %" "machine %"
report start "(a) start, first ${start_secs} s"
report idle "(b) idle in muyu"
report typing "(c) typing ${keys_per_sec} keys/s"
echo "CPU: utime+stime of nibblet and all its descendants per wall second, in % of one core."
echo "PSS (shared pages split among all their users, so it drops when other programs map the same"
echo "libraries) at the end of the phase and the largest of the samples every ${pss_every} s; USS:"
echo "the pages no other process maps, at the end of the phase."
echo "machine %: how busy all $(nproc) cores were during the phase, every process counted."
echo "keys sent: $keys (a second before and after phase c included); counted by the pet page: $counted"
