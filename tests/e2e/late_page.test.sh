# A pet page that comes up late starts from the pet's current state: its web process is stopped
# before the page subscribes, the state turns daze meanwhile (and is sent to nobody), and once the
# process goes on, the first state the page hears, before its subscriptions are done, is daze,
# which is also what the status file of its first frame dump says.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "idle_timeout_secs": 60}'
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=dump"

# start_with_page_stopped: starts the program and stops its web process as soon as it exists (web).
start_with_page_stopped() {
  env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" "$NIBBLET_E2E_BIN" \
    > "$E2E_WORK/stdout.txt" 2> "$E2E_WORK/stderr.txt" &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
  web=$(web_process)
  kill -STOP "$web"
}

# The stop must come before the page subscribed; on a machine slow enough to miss that, start again.
for attempt in 1 2 3; do
  start_with_page_stopped
  wait_for_log "startup: webview2=" 20
  # The ticker sends busy at once and daze 0.4 s later, with the page still stopped.
  sleep 1.5
  [ "$(count_log 'probe\[main\]: ')" = 0 ] && break
  echo "late_page: the page had subscribed before its process was stopped; starting again"
  kill -CONT "$web"
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=()
  rm -f "$E2E_LOG"
done
[ "$(count_log 'probe\[main\]: ')" = 0 ] || fail "the page subscribed before its process could be stopped"

kill -CONT "$web"
wait_for_log 'probe\[main\]: listening' 20
wait_for_log 'probe\[main\]: dump ok' 10
heard=$(grep -o 'probe\[main\]: \(pet://state {"state":"[a-z]*"}\|listening\)' "$E2E_LOG" \
  | sed 's/.*"state":"\([a-z]*\)"}/\1/; s/.*: listening/listening/' | xargs)
[ "$heard" = "daze listening" ] || fail "the page heard '$heard', wanted 'daze listening'"
grep -q '^state=daze ' "$TMPDIR/nibblet_debug.txt" \
  || fail "the native state at the first dump: $(head -n 1 "$TMPDIR/nibblet_debug.txt")"
