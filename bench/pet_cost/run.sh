#!/usr/bin/env bash
# What the running pet costs, beside what the same pet costs in a Chromium app window.
#
# Runs, at the same time and each in a private X server of its own:
#   - the real nibblet of each BUILD_DIR given (with all its processes: the WebKit web process and
#     network process are its children), with a configuration of its own (the defaults, but muyu
#     3 s after the last input);
#   - the reference: bench/pet_cost/reference.html (the pet page's own model, renderer, character
#     and sounds, no native side) in a Chromium app window of the pet's default size, started as
#     Debian's `chromium` with a fresh profile.
# All of them go through the same phases at the same moments:
#   (a) start: the first NIBBLET_BENCH_START_SECS (default 10) from the launch;
#   (b) idle: no input, the pet in muyu;
#   (c) typing: 10 key presses a second (xdotool into each pet's X server; the reference presses its
#       own keys on the same schedule).
# Between the phases the memory step of the phase before runs (reading every page map takes seconds
# under load); the next phase starts NIBBLET_BENCH_GAP_SECS (default 10) after the phase before it
# ended, or 2 s after the memory step when that took longer, for every variant alike (the reference
# reads the moment from a schedule file), so the memory step neither shifts a phase against the
# others nor loads the machine while a phase is measured. The output says how long each step took.
# Phases (b) and (c) last NIBBLET_BENCH_SECS (default 60) and are cut into windows of
# NIBBLET_BENCH_WINDOW_SECS (default 10). In every window the CPU time (utime + stime from /proc) of
# every process of every variant is read at the same moments, so machine load falls on all of them
# alike; the figures are the medians over the windows, in % of one core, with the smallest and
# largest window beside them. The ratio is a variant's median over the reference's.
# Memory at the end of each phase: PSS (shared pages split among every process on the machine that
# maps them, so it drops when other programs map the same libraries) and "PSS if alone" (split only
# among the variant's own processes, as if nothing else ran: pss_alone.mjs, needs root).
#
# Each pet runs with the frame dump on, and at the end of every window the bench reads the state
# its status file (nibblet_debug.txt) gives: a pet that is not in muyu through (b) or busy through
# (c) fails the run, as does one whose status file is older than 6 s (its page stopped dumping).
# The dump (a PNG of 221×221 every 3 s) is part of every pet's figures.
#
# Usage: bench/pet_cost/run.sh [[NAME=]BUILD_DIR[,VAR=VALUE...] ...]
#   each BUILD_DIR holds a built nibblet (default: $NIBBLET_BUILD_DIR, else build/); NAME labels it
#   (default "ours", or the folder's name when several are given); VAR=VALUE pairs after the folder
#   go into that variant's environment. Two builds, e.g. `before=../main/build after=build`,
#   compare a change with its base in the same run; one build twice compares switches, e.g.
#   `webview=build,NIBBLET_FRAME_PATH=webview native=build,NIBBLET_FRAME_PATH=native`.
# Needs chromium (the benchmark's own dependency: bench/pet_cost/setup.sh installs it).
# NIBBLET_BENCH_COMPOSITOR=1 runs a compositing manager (xcompmgr) in every X server, as a desktop
# does: the pet window is then see-through and renders through WebKit's compositor; without one it
# has an opaque background. The compositing managers' own CPU is not counted.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
phase_secs=${NIBBLET_BENCH_SECS:-60}
start_secs=${NIBBLET_BENCH_START_SECS:-10}
window_secs=${NIBBLET_BENCH_WINDOW_SECS:-10}
gap_secs=${NIBBLET_BENCH_GAP_SECS:-10}
keys_per_sec=10
tick=$(getconf CLK_TCK)
chromium_bin=$(command -v chromium || true)
if [ -z "$chromium_bin" ]; then
  echo "pet_cost: chromium is missing: run bench/pet_cost/setup.sh" >&2
  exit 1
fi

names=()
builds=()
envs=()
if [ $# -eq 0 ]; then set -- "${NIBBLET_BUILD_DIR:-$root/build}"; fi
for arg in "$@"; do
  name=ours
  dir=$arg
  settings=
  if [[ $arg == *,* ]]; then
    settings=${arg#*,}
    arg=${arg%%,*}
    dir=$arg
  fi
  if [[ $arg == *=* ]]; then
    name=${arg%%=*}
    dir=${arg#*=}
  elif [ $# -gt 1 ]; then
    name=$(basename "$(cd "$dir" && pwd)")
  fi
  if [ ! -x "$dir/nibblet" ]; then cmake --build "$dir" --target nibblet >&2; fi
  names+=("$name")
  builds+=("$(cd "$dir" && pwd)")
  envs+=("${settings//,/ }")
done
variants=("${names[@]}" reference)

work=$(mktemp -d /tmp/nibblet-bench-pet-cost.XXXXXX)
declare -A root_pid xvfb_pid display_of
typists=()
compositors=()
cleanup() {
  for p in "${typists[@]}" "${compositors[@]}"; do kill "$p" 2>/dev/null || true; done
  for v in "${variants[@]}"; do
    if [ -n "${root_pid[$v]:-}" ]; then kill "${root_pid[$v]}" 2>/dev/null || true; fi
  done
  for v in "${variants[@]}"; do
    if [ -n "${root_pid[$v]:-}" ]; then wait "${root_pid[$v]}" 2>/dev/null || true; fi
    if [ -n "${xvfb_pid[$v]:-}" ]; then
      kill "${xvfb_pid[$v]}" 2>/dev/null || true
      wait "${xvfb_pid[$v]}" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../../scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
for v in "${variants[@]}"; do
  start_private_xvfb
  xvfb_pid[$v]=$XVFB_PID
  display_of[$v]=$DISPLAY
  DISPLAY=${display_of[$v]} xdotool mousemove 0 0
  if [ "${NIBBLET_BENCH_COMPOSITOR:-0}" = 1 ]; then
    DISPLAY=${display_of[$v]} xcompmgr -n &
    compositors+=($!)  # apart from the typists, which the bench waits for
  fi
done

now_ms() { date +%s%3N; }
sleep_until_ms() {
  local left=$(( $1 - $(now_ms) ))
  if [ "$left" -gt 0 ]; then sleep "$(awk -v l="$left" 'BEGIN { printf "%.3f", l / 1000 }')"; fi
}

# The schedule, fixed at the launch (the reference page gets its moments in its address):
#   launched .. idle_at          (a) start; then the gap with its memory step
#   idle_from ..                 (b) idle, measured for $phase_secs; then the gap with its memory step
#   typing_at - 1 s              the pets' typists start (the reference types from typing_at)
#   typing_from = typing_at + 1 s  (c) typing, measured; then its memory step
# idle_at is fixed at the launch; the later moments when the step before them is done (next_phase).
launched=$(now_ms)
idle_at=$(( launched + start_secs * 1000 ))
schedule=$work/schedule.json
echo '{}' > "$schedule"
# next_phase ENDED_MS LEAD_MS: the start of the next phase: the gap after ENDED_MS, or LEAD_MS
# from now when the memory step has run past it.
next_phase() {
  local at=$(( $1 + gap_secs * 1000 )) soonest=$(( $(now_ms) + $2 ))
  echo $(( at > soonest ? at : soonest ))
}

# The pets.
for i in "${!names[@]}"; do
  v=${names[$i]}
  d=$work/$v
  mkdir -p "$d/tmp" "$d/run" "$d/appdata/Nibblet" "$d/home"
  chmod 700 "$d/run"
  cat > "$d/appdata/Nibblet/config.json" <<'JSON'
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
  "debug_dump": true
}
JSON
  # shellcheck disable=SC2086  # the variant's VAR=VALUE words
  env -u DBUS_SESSION_BUS_ADDRESS -u NIBBLET_SIM_INPUT -u NIBBLET_AUTO_SETTINGS DISPLAY="${display_of[$v]}" \
    TMPDIR="$d/tmp" XDG_RUNTIME_DIR="$d/run" APPDATA="$d/appdata" HOME="$d/home" ${envs[$i]} \
    "${builds[$i]}/nibblet" > "$d/stdout.txt" 2> "$d/stderr.txt" &
  root_pid[$v]=$!
done

# The reference, at the pet's default size (340 x 0.65 = 221 px).
d=$work/reference
mkdir -p "$d/profile"
DISPLAY=${display_of[reference]} "$chromium_bin" --no-sandbox --disable-gpu --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --disable-features=Translate --allow-file-access-from-files \
  --autoplay-policy=no-user-gesture-required --user-data-dir="$d/profile" \
  --window-position=0,0 --window-size=221,221 \
  --app="file://$here/reference.html?idle=$idle_at&schedule=file://$schedule" > "$d/stdout.txt" 2>&1 &
root_pid[reference]=$!

# snapshot TAG [cpu]: every variant's processes (sample.sh) and its X server, into
# $work/snap.TAG.VARIANT; "cpu": CPU times only (the windows), else with the memory (phase ends).
snapshot() {
  local readers=() only=0
  [ "${2:-}" = cpu ] && only=1
  for v in "${variants[@]}"; do
    {
      SAMPLE_CPU_ONLY=$only "$here/sample.sh" "${root_pid[$v]}"
      SAMPLE_CPU_ONLY=$only "$here/sample.sh" "${xvfb_pid[$v]}" | awk '{ $2 = "X-server"; print }' | head -n 1
    } > "$work/snap.$1.$v" &
    readers+=($!)
  done
  wait "${readers[@]}"
}
# alone TAG PHASE: PSS if alone of each variant's processes in snapshot TAG, into
# $work/alone.PHASE.VARIANT.
alone() {
  local readers=() began
  began=$(now_ms)
  for v in "${variants[@]}"; do
    # shellcheck disable=SC2046
    { node "$here/pss_alone.mjs" $(awk '$2 != "X-server" { print $1 }' "$work/snap.$1.$v") > "$work/alone.$2.$v"
      echo "$v $(( $(now_ms) - began ))" >> "$work/alone-ms.$2"; } &
    readers+=($!)
  done
  wait "${readers[@]}"
  echo "memory step after ($2): PSS if alone in ms per variant: $(sort -k2 -n "$work/alone-ms.$2" | tr '\n' ' ')" >> "$work/timing"
}

# states PHASE: each pet's state from its status file, "<variant> <state>" lines into $work/states.PHASE;
# "stale" when the file is older than 6 s, "none" when there is none.
states() {
  local v line written
  for v in "${names[@]}"; do
    line=none
    written=
    if [ -f "$work/$v/tmp/nibblet_debug.txt" ]; then
      { read -r line; read -r written; } < "$work/$v/tmp/nibblet_debug.txt" || true
      line=${line%% *}
      line=${line#state=}
      if [ -z "$written" ] || [ $(( $(date +%s) - written )) -gt 6 ]; then line=stale; fi
    fi
    echo "$v $line" >> "$work/states.$1"
  done
}

# CPU of one window between two snapshots: "<variant> <process name> <% of one core>" lines, the
# whole variant as "total", its X server as "X-server".
window_cpu() {
  local from=$1 to=$2 secs=$3
  for v in "${variants[@]}"; do
    awk -v v="$v" -v tick="$tick" -v secs="$secs" '
      FILENAME == ARGV[1] { begin[$1] = $3; next }
      {
        used = $3 - ($1 in begin ? begin[$1] : 0)
        if ($2 == "X-server") { x = used; next }
        total += used; per[$2] += used
      }
      END {
        printf "%s total %.2f\n", v, 100 * total / tick / secs
        for (n in per) printf "%s %s %.2f\n", v, n, 100 * per[n] / tick / secs
        printf "%s X-server %.2f\n", v, 100 * x / tick / secs
      }' "$work/snap.$from.$v" "$work/snap.$to.$v"
  done
}

# measure PHASE START_MS: windows of $window_secs from START_MS for $phase_secs, the pets' states at
# the end of each, and the memory step; sets phase_ended (ms).
measure() {
  local phase=$1 at=$2 n=$(( phase_secs / window_secs )) k
  : > "$work/cpu.$phase"
  : > "$work/states.$phase"
  sleep_until_ms "$at"
  snapshot "$phase.0" cpu
  local prev=$(now_ms)
  for ((k = 1; k <= n; k++)); do
    sleep_until_ms $(( at + k * window_secs * 1000 ))
    states "$phase"
    snapshot "$phase.$k" cpu
    local t=$(now_ms)
    window_cpu "$phase.$((k - 1))" "$phase.$k" "$(awk -v a="$prev" -v b="$t" 'BEGIN { print (b - a) / 1000 }')" >> "$work/cpu.$phase"
    prev=$t
  done
  phase_ended=$prev
  snapshot "$phase.end"
  alone "$phase.end" "$phase"
  echo "memory step after ($phase): $(( $(now_ms) - phase_ended )) ms in all" >> "$work/timing"
  for v in "${variants[@]}"; do cp "$work/snap.$phase.end.$v" "$work/end.$phase.$v"; done
  head -n 1 /proc/loadavg > "$work/load.$phase"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# (a) From the launch, as one window: every process starts from zero CPU time.
for v in "${variants[@]}"; do : > "$work/snap.launch.$v"; done
sleep_until_ms "$idle_at"
snapshot start cpu
window_cpu launch start "$(awk -v a="$launched" -v b="$(now_ms)" 'BEGIN { print (b - a) / 1000 }')" > "$work/cpu.start"
snapshot start.end
alone start.end start
echo "memory step after (start): $(( $(now_ms) - idle_at )) ms in all" >> "$work/timing"
for v in "${variants[@]}"; do cp "$work/snap.start.end.$v" "$work/end.start.$v"; done
for v in "${names[@]}"; do
  if ! kill -0 "${root_pid[$v]}" 2>/dev/null || ! grep -q "startup: webview2=" "$work/$v/tmp/nibblet_debug.log" 2>/dev/null; then
    echo "pet_cost: $v did not start its pet window within ${start_secs} s:" >&2
    cat "$work/$v/stderr.txt" >&2
    exit 1
  fi
done

# (b) Idle: the pets are in muyu 3 s after the launch; the reference from idle_at on.
measure idle "$(next_phase "$idle_at" 1000)"
typing_at=$(next_phase "$phase_ended" 2000)
echo "{\"typing\": $typing_at}" > "$schedule.new" && mv "$schedule.new" "$schedule"

# (c) Typing: one xdotool run per pet types for the whole phase, a second before it and three after
# (the status file, written every 3 s, lags behind the state).
keys=$(( keys_per_sec * (phase_secs + 4) ))
key_names=(a s d f j k l e r t u i o)
key_list=()
for ((k = 0; k < keys; k++)); do key_list+=("${key_names[k % ${#key_names[@]}]}"); done
sleep_until_ms $(( typing_at - 1000 ))
for v in "${names[@]}"; do
  DISPLAY=${display_of[$v]} xdotool key --delay $(( 1000 / keys_per_sec )) "${key_list[@]}" &
  typists+=($!)
done
measure typing $(( typing_at + 1000 ))
for p in "${typists[@]}"; do wait "$p" 2>/dev/null || true; done
typists=()
sleep 3 # the pet pages save their input counts in batches

# The tables.
median_of() { sort -g | awk '{ a[NR] = $1 } END { if (NR == 0) { print "0 0 0"; exit } m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m, a[1], a[NR] }'; }
cpu_stats() { awk -v v="$2" -v n="$3" '$1 == v && $2 == n { print $3 }' "$work/cpu.$1" | median_of; }
mem_of() { awk -v n="${3:-}" '$2 != "X-server" && (n == "" || $2 == n) { kb += $4 } END { printf "%.1f", kb / 1024 }' "$work/end.$1.$2"; }
alone_of() {
  local phase=$1 v=$2 n=${3:-}
  if [ -z "$n" ]; then awk '$1 == "total" { printf "%.1f", $2 / 1024 }' "$work/alone.$phase.$v"; return; fi
  awk -v n="$n" 'FNR == NR { if ($2 == n) want[$1] = 1; next } ($1 in want) { kb += $2 } END { printf "%.1f", kb / 1024 }' \
    "$work/end.$phase.$v" "$work/alone.$phase.$v"
}
report() {
  local phase=$1 label=$2 ref_cpu
  ref_cpu=$(cpu_stats "$phase" reference total | cut -d' ' -f1)
  echo "$label"
  for v in "${variants[@]}"; do
    read -r med lo hi < <(cpu_stats "$phase" "$v" total)
    read -r xmed _ _ < <(cpu_stats "$phase" "$v" X-server)
    printf "  %-24s %7.1f %6.1f-%-6.1f %6s %8s %8s %7.1f\n" "$v" "$med" "$lo" "$hi" \
      "$(awk -v a="$med" -v b="$ref_cpu" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
      "$(mem_of "$phase" "$v")" "$(alone_of "$phase" "$v")" "$xmed"
    awk '$2 != "X-server" { print $2 }' "$work/end.$phase.$v" | sort -u | while read -r n; do
      read -r pmed plo phi < <(cpu_stats "$phase" "$v" "$n")
      printf "      %-20s %7.1f %6.1f-%-6.1f %6s %8s %8s\n" "$n" "$pmed" "$plo" "$phi" "" \
        "$(mem_of "$phase" "$v" "$n")" "$(alone_of "$phase" "$v" "$n")"
    done
  done
}
echo "pet_cost: $(nproc) cores, each variant in its own Xvfb 1280x800x24, software rendering, all at the same time"
echo "load average at the launch: $load_before; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU in % of one core: median over ${window_secs}-s windows (smallest-largest); ratio = median / reference's."
echo "PSS and PSS if alone (split only among the variant's own processes) in MiB at the end of the phase."
printf "  %-24s %7s %13s %6s %8s %8s %7s\n" "variant / process" "CPU %" "windows" "ratio" "PSS" "alone" "X srv %"
report start "(a) start, first ${start_secs} s (one window)"
report idle "(b) idle in muyu, ${phase_secs} s"
report typing "(c) typing ${keys_per_sec} keys/s, ${phase_secs} s"
for v in "${names[@]}"; do
  counted=$(node -e 'process.stdout.write(String(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).usage_count))' \
    "$work/$v/appdata/Nibblet/config.json" 2>/dev/null || echo "?")
  echo "$v: keys sent $keys (a second before and three after phase c included), counted by the pet page $counted"
done
# check_states PHASE WANTED LABEL: each pet's state at the end of every window of the phase.
check_states() {
  local v seen
  for v in "${names[@]}"; do
    seen=$(awk -v v="$v" '$1 == v { printf "%s%s", sep, $2; sep = " " }' "$work/states.$1")
    echo "$v: states at the ends of the windows of ($1): $seen"
    if [ -n "$(awk -v v="$v" -v want="$2" '$1 == v && $2 != want' "$work/states.$1")" ]; then
      echo "pet_cost: $v was not $2 throughout ($1)" >> "$work/faults"
    fi
  done
}
check_states idle muyu
check_states typing busy
cat "$work/timing"
if [ -s "$work/faults" ]; then
  cat "$work/faults" >&2
  exit 1
fi
