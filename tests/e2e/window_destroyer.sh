# Helpers for the tests in which another X client destroys the program's windows (sourced after
# lib.sh): the destroyer (window_destroyer.cpp) and busy loops run beside the program.

# The busy loops and the destroyers outlive each program run (e2e_stop forgets E2E_PIDS).
E2E_HELPERS=()
E2E_BUSY=()
trap 'kill "${E2E_HELPERS[@]}" "${E2E_BUSY[@]}" 2>/dev/null || true; e2e_cleanup' EXIT

# keep_cores_busy: one busy loop per core until let_cores_rest or the end of the test.
keep_cores_busy() {
  local i
  for i in $(seq 1 "$(nproc)"); do
    ( while :; do :; done ) &
    E2E_BUSY+=("$!")
  done
}

let_cores_rest() {
  kill "${E2E_BUSY[@]}" 2>/dev/null || true
  E2E_BUSY=()
}

# start_destroyer NAME ARGS...: runs window_destroyer in the background until it listens; its pid
# in ${NAME}_pid, its output in $E2E_WORK/NAME.txt.
start_destroyer() {
  local name=$1 i
  shift
  "$NIBBLET_WINDOW_DESTROYER" "$@" > "$E2E_WORK/$name.txt" 2>&1 &
  E2E_HELPERS+=("$!")
  eval "${name}_pid=$!"
  for i in $(seq 1 100); do
    grep -q '^ready$' "$E2E_WORK/$name.txt" && return 0
    sleep 0.1
  done
  fail "$name: the destroyer did not start: $(cat "$E2E_WORK/$name.txt")"
}

destroyed_count() { grep -c '^destroyed' "$E2E_WORK/$1.txt" || true; }

# wait_for_destroyed NAME N: waits until the destroyer NAME has destroyed N windows (or the program
# ended, which the caller's next check reports).
wait_for_destroyed() {
  local i
  for i in $(seq 1 200); do
    [ "$(destroyed_count "$1")" -ge "$2" ] && return 0
    kill -0 "$E2E_PID" 2>/dev/null || return 0
    sleep 0.05
  done
  fail "$1: $2 windows were not destroyed: $(cat "$E2E_WORK/$1.txt")"
}

# expect_alive WHAT: the program still runs and reported no X error.
expect_alive() {
  kill -0 "$E2E_PID" 2>/dev/null \
    || fail "$1: the program ended: $(grep -A4 'X Window System error' "$E2E_WORK/stderr.txt" | tr '\n' ' ')"
  ! grep -q "X Window System error" "$E2E_WORK/stderr.txt" || fail "$1: an X error was reported"
}

# open_settings N: asks the running program (a second copy) for its settings window until it has
# created N of them (a request that meets the previous window, not yet closed, is asked again).
open_settings() {
  local want=$1 i
  for i in $(seq 1 5); do
    expect_alive "before asking for settings window $want"
    timeout 20 "$NIBBLET_BIN"
    for _ in $(seq 1 30); do
      [ "$(count_log 'open_settings: window created')" -ge "$want" ] && return 0
      sleep 0.1
    done
  done
  fail "settings window $want was not created"
}

# destroy_settings_windows N DESTROYER: asks for N settings windows, one after the other, each
# destroyed by DESTROYER (titled) as it is mapped; the program lives on after each.
destroy_settings_windows() {
  local round
  for round in $(seq 1 "$1"); do
    open_settings "$round"
    wait_for_destroyed "$2" "$round"
    sleep 0.$((RANDOM % 5))
    expect_alive "settings window $round destroyed as it was mapped"
  done
}
