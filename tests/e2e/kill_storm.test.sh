# SIGKILL at random moments while the configuration changes as fast as it can: the probe page runs
# set_config and add_usage back to back, the wheel turns over the window (set_config of the scale)
# and the window is dragged about (position saves). After every kill the file must read back whole
# (never the defaults, no .bak of a damaged file) and hold at least the usage_count of the last
# add_usage that had answered before the kill. KILL_ROUNDS rounds (default 8; bench/kill_storm runs
# 200 and prints figures).
source "$(dirname "$0")/lib.sh"
rounds=${KILL_ROUNDS:-8}
e2e_start_x
# Not the defaults anywhere it matters: a reset to the defaults would show.
e2e_write_config '{"usage_count": 1000, "model_id": "storm", "rest_interval": 5000, "scale": 1}'
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=storm"
stormer=""
stop_stormer() {
  if [ -n "$stormer" ]; then
    kill "$stormer" 2>/dev/null || true
    wait "$stormer" 2>/dev/null || true
    stormer=""
  fi
}

# The file as the program left it: "usage_count model_id rest_interval", or why it is not whole.
read_back() {
  node -e 'const fs = require("fs");
    let c;
    try { c = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); }
    catch (e) { console.log(`unreadable: ${e.message}`); process.exit(1); }
    console.log(`${c.usage_count} ${c.model_id} ${c.rest_interval}`);' "$E2E_CONFIG"
}

floor=1000
saves_total=0
zooms_total=0
early_kills=0
for round in $(seq 1 "$rounds"); do
  rm -f "$E2E_LOG"
  e2e_start "$NIBBLET_E2E_BIN"
  wait_for_log "probe\[main\]: storm" 20
  win=$(wait_for_window "认真的团子" 10)
  # The wheel over the window and drags of it, until the kill.
  ( while :; do
      x=$((RANDOM % 600)) y=$((RANDOM % 300))
      xdotool windowmove "$win" "$x" "$y" mousemove --sync $((x + 60)) $((y + 60)) \
        click 4 click 5 click 4 2>/dev/null || true
    done ) &
  stormer=$!
  E2E_PIDS+=("$stormer")
  # A random moment within the next 1.5 s: the point of the test, not a wait for some state.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", r / 32768 * 1.5 }')"
  kill -KILL "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  stop_stormer
  E2E_PIDS=()
  # (None at all when the kill came first.)
  { grep -o 'probe\[main\]: add_usage -> [0-9]*' "$E2E_LOG" || true; } | awk '{ print $NF }' > "$E2E_WORK/answers"
  answered=$(tail -n 1 "$E2E_WORK/answers")
  saves=$(wc -l < "$E2E_WORK/answers")
  # Each answer counts one more input than the one before: a lower or repeated one means the
  # live record lost an update (and a kill at that moment would leave the older count).
  awk -v floor="$floor" '$1 <= floor { print "answer " $1 " after " floor; exit 1 } { floor = $1 }' \
    "$E2E_WORK/answers" > "$E2E_WORK/order" || fail "round $round: usage_count went back: $(cat "$E2E_WORK/order")"
  [ "$saves" -gt 0 ] || early_kills=$((early_kills + 1))
  saves_total=$((saves_total + saves))
  zooms_total=$((zooms_total + $(count_log 'probe\[main\]: zoom -> ')))
  got=$(read_back) || fail "round $round: the file does not read back whole: $got"
  read -r count model interval <<< "$got"
  [ "$model $interval" = "storm 5000" ] || fail "round $round: the file went back to the defaults: $(cat "$E2E_CONFIG")"
  [ ! -e "$E2E_CONFIG.bak" ] || fail "round $round: the file was found damaged and set aside"
  want=${answered:-$floor}
  [ "$count" -ge "$want" ] || fail "round $round: usage_count $count, but add_usage had answered $want"
  [ "$count" -ge "$floor" ] || fail "round $round: usage_count went back from $floor to $count"
  floor=$count
done
[ "$zooms_total" -gt 0 ] || fail "no wheel turn reached set_config in $rounds rounds"
echo "kill_storm: $rounds rounds, $saves_total add_usage and $zooms_total wheel set_config answers," \
  "$early_kills kills before the first add_usage answer, final usage_count $floor"
