# A second copy started while the first runs ends with exit code 0, without reading (or rewriting)
# the configuration, and makes the first copy open its settings window. How long it took is printed,
# not checked: on a loaded machine loading the libraries alone can take seconds; a copy that is
# still running after 60 s has become a second pet.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start "$NIBBLET_BIN"
wait_for_log "startup: webview2=" 20
head -n 1 "$E2E_LOG" | grep -Eq '^\[[0-9]+\] startup: webview2=Ok\("[0-9]+\.[0-9]+\.[0-9]+"\)$' \
  || fail "the log does not begin with the web view's version: $(head -n 1 "$E2E_LOG")"
[ -f "$E2E_CONFIG" ] || fail "the first copy did not write its configuration"

# A file the second copy would replace with the defaults if it read it.
printf 'not a configuration' > "$E2E_CONFIG"
best_ms=999999
for attempt in 1 2 3; do
  start=$(date +%s%N)
  set +e
  timeout 60 "$NIBBLET_BIN"
  code=$?
  set -e
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$code" -ne 124 ] || fail "second copy $attempt was still running after 60 s (a second pet)"
  [ "$code" -eq 0 ] || fail "second copy $attempt ended with $code"
  [ "$elapsed_ms" -lt "$best_ms" ] && best_ms=$elapsed_ms
done
[ "$(cat "$E2E_CONFIG")" = "not a configuration" ] || fail "second copy touched the configuration"
[ ! -e "$E2E_CONFIG.bak" ] || fail "second copy read the configuration"

wait_for_log "open_settings: begin" 10
wait_for_log "open_settings: window created" 15
kill -0 "$E2E_PID" || fail "the first copy ended"
echo "single_instance: second copy ended in ${best_ms} ms at best of three"
