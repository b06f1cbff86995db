# Sourced by the benchmarks that run the real nibblet. pet_sandbox NAME makes a folder for the
# program's files ($work: tmp, run, appdata/Nibblet, home), starts a private X server with the
# pointer parked in its corner, and ends everything on exit: the program, the processes listed in
# BENCH_PIDS, the X server and the folder. start_pet BIN starts the program there (pet_pid).
# shellcheck source=../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb.sh"
pet_pid=""
BENCH_PIDS=()

pet_sandbox() {
  work=$(mktemp -d "/tmp/nibblet-bench-$1.XXXXXX")
  mkdir -p "$work/tmp" "$work/run" "$work/appdata/Nibblet" "$work/home"
  chmod 700 "$work/run"
  trap pet_sandbox_cleanup EXIT
  start_private_xvfb
  xdotool mousemove 0 0
}

pet_sandbox_cleanup() {
  local pid
  for pid in "${BENCH_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$pet_pid" ]; then
    kill "$pet_pid" 2>/dev/null || true
    wait "$pet_pid" 2>/dev/null || true
  fi
  stop_private_xvfb
  rm -rf "$work"
}

start_pet() {
  env -u DBUS_SESSION_BUS_ADDRESS -u NIBBLET_SIM_INPUT -u NIBBLET_AUTO_SETTINGS \
    TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" APPDATA="$work/appdata" HOME="$work/home" \
    "$1" > "$work/stdout.txt" 2> "$work/stderr.txt" &
  pet_pid=$!
}
