# The temporary folder may be shared with other users. Whatever is planted at the names of the
# debug log, the frame dump and the status file (a link to another file, a FIFO), the program never
# writes through it and never blocks on it: the pet runs on and a second copy's request is served.
# The files it makes itself are readable by their owner only.
source "$(dirname "$0")/lib.sh"
e2e_start_x
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump"
victim=$E2E_WORK/victim
echo precious > "$victim"

stop_program() {
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=()
}

# The log itself planted: nothing can be read from it, so the windows tell how far the program got.
for planted in link fifo; do
  rm -f "$E2E_LOG"
  if [ "$planted" = link ]; then ln -s "$victim" "$E2E_LOG"; else mkfifo "$E2E_LOG"; fi
  "$NIBBLET_E2E_BIN" > /dev/null 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
  wait_for_window "认真的团子" 20 > /dev/null
  "$NIBBLET_E2E_BIN" || fail "log as $planted: the second copy failed"
  wait_for_window "认真的团子 · 设置" 20 > /dev/null
  [ "$(cat "$victim")" = precious ] || fail "log as $planted: written through"
  [ "$planted" = link ] && { [ -L "$E2E_LOG" ] || fail "the log link was replaced"; }
  [ "$planted" = fifo ] && { [ -p "$E2E_LOG" ] || fail "the log FIFO was replaced"; }
  stop_program
done

# The dump's two files planted, one row per key press; each dump is refused and touches nothing.
rm -f "$E2E_LOG"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: listening" 20
png=$TMPDIR/nibblet_canvas.png
txt=$TMPDIR/nibblet_debug.txt
row=0
for plant in "ln -s $victim $png" "ln -s $victim $txt" "mkfifo $png" "mkfifo $txt"; do
  row=$((row + 1))
  rm -f "$png" "$txt"
  $plant
  xdotool key a
  wait_for_count "probe\[main\]: dump rejected" "$row" 10
  [ "$(cat "$victim")" = precious ] || fail "row '$plant': written through"
done
rm -f "$png" "$txt"
xdotool key a
wait_for_log "probe\[main\]: dump ok" 10
for file in "$E2E_LOG" "$png" "$txt"; do
  [ "$(stat -c %a "$file")" = 600 ] || fail "$file has mode $(stat -c %a "$file")"
done
echo "hostile_temp_folder: nothing written through, nothing blocked"
