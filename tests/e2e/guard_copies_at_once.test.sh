# Copies of the program started all at once without a runtime folder, where the abstract names
# guard: exactly one keeps running, every other one ends with 0, and the one that runs started up
# once. (The first copy answers no connection until it has built its windows, so every later copy
# meets it while it starts.) A copy started afterwards still finds it.
source "$(dirname "$0")/lib.sh"
e2e_start_x
unset XDG_RUNTIME_DIR

# copies_at_once COUNT
copies_at_once() {
  local count=$1 pids=() pid i running=0 code
  for i in $(seq 1 "$count"); do
    env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" "$NIBBLET_BIN" \
      > /dev/null 2>> "$E2E_WORK/stderr.txt" &
    pids+=("$!")
  done
  E2E_PIDS+=("${pids[@]}")
  # Until all but one have ended; a second copy that starts up is a second pet.
  for i in $(seq 1 1200); do
    running=0
    for pid in "${pids[@]}"; do
      if kill -0 "$pid" 2>/dev/null; then
        running=$((running + 1))
        E2E_PID=$pid
      fi
    done
    [ "$(startups)" -le 1 ] \
      || fail "$count at once: $running copies still run, $(startups) started up"
    [ "$running" -gt 1 ] || break
    sleep 0.1
  done
  [ "$running" = 1 ] || fail "$count at once: $running copies still run"
  for pid in "${pids[@]}"; do
    [ "$pid" != "$E2E_PID" ] || continue
    code=0
    wait "$pid" || code=$?
    [ "$code" = 0 ] || fail "$count at once: a later copy ended with $code"
  done
  wait_for_log "startup: webview2=" 60
  set +e
  timeout 60 "$NIBBLET_BIN" > /dev/null 2>&1
  code=$?
  set -e
  [ "$code" = 0 ] || fail "$count at once: a copy started afterwards ended with $code"
  wait_for_log "open_settings: begin" 15
  [ "$(startups)" = 1 ] || fail "$count at once: a second copy started up"
  kill -0 "$E2E_PID" || fail "$count at once: the copy that ran ended"
  echo "$count copies at once: one runs"
  e2e_stop
}

copies_at_once 24
copies_at_once 40
