# The temporary folder may be shared with other users (here a sticky folder open to all, as /tmp).
# Whatever is planted at the names of the debug log, the frame dump and the status file (a link to
# another file, a FIFO, another user's file open to all, a hard link to a file of ours), the
# program never writes into it and never blocks on it: the pet runs on, a second copy's request is
# served, and each refusal is named (the log's own on the standard error stream, once). The files
# it writes are readable by their owner only, an older log of ours included.
source "$(dirname "$0")/lib.sh"
e2e_start_x
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump,wait_key,dump"
e2e_other_user
chmod 711 "$E2E_WORK"
chmod 1777 "$TMPDIR"
victim=$E2E_WORK/victim
echo precious > "$victim"
# A file of ours that the other user may link to: one open to all.
shared_victim=$E2E_WORK/shared-victim
echo precious > "$shared_victim"
chmod 666 "$shared_victim"

# Where the kernel keeps others' files in sticky folders from being opened for creation, it
# refuses them itself, before the program can name why.
kernel_refuses_foreign=$([ "$(cat /proc/sys/fs/protected_regular 2>/dev/null || echo 0)" != 0 ] \
  && echo yes || echo no)

# plant KIND FILE: puts at FILE what another user (or an old run) might, and prints the file whose
# bytes must stay as they are (none for a FIFO).
plant() {
  case $1 in
    link) ln -s "$victim" "$2" && echo "$victim" ;;
    fifo) mkfifo "$2" ;;
    foreign) as_other_user sh -c 'printf planted > "$1" && chmod 666 "$1"' sh "$2" && echo "$2" ;;
    hardlink) as_other_user ln "$shared_victim" "$2" && echo "$shared_victim" ;;
  esac
}

# refusal KIND FILE: the words the program refuses it with; empty where the kernel refuses first.
refusal() {
  case $1 in
    link | fifo) echo "not a regular file: $2" ;;
    foreign) [ "$kernel_refuses_foreign" = yes ] || echo "not owned by this user: $2" ;;
    hardlink) echo "has other links: $2" ;;
  esac
}

stop_program() {
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=()
}

# The log itself planted: nothing can be read from it, so the windows tell how far the program got
# and the standard error stream names the refusal.
for kind in link fifo foreign hardlink; do
  rm -f "$E2E_LOG"
  kept=$(plant "$kind" "$E2E_LOG")
  before=$([ -z "$kept" ] || cat "$kept")
  "$NIBBLET_E2E_BIN" > /dev/null 2> "$E2E_WORK/stderr.txt" &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
  wait_for_window "认真的团子" 20 > /dev/null
  "$NIBBLET_E2E_BIN" || fail "log as $kind: the second copy failed"
  wait_for_window "认真的团子 · 设置" 20 > /dev/null
  [ -z "$kept" ] || [ "$(cat "$kept")" = "$before" ] || fail "log as $kind: written into"
  case $kind in
    link) [ -L "$E2E_LOG" ] || fail "the log link was replaced" ;;
    fifo) [ -p "$E2E_LOG" ] || fail "the log FIFO was replaced" ;;
    foreign) [ "$(stat -c %U "$E2E_LOG")" = "$E2E_OTHER_USER" ] || fail "the log changed hands" ;;
    hardlink) [ "$(stat -c %h "$E2E_LOG")" = 2 ] || fail "the log's hard link was replaced" ;;
  esac
  told=$(refusal "$kind" "$E2E_LOG")
  if [ -n "$told" ]; then
    [ "$(grep -cxF "debug log refused: $told" "$E2E_WORK/stderr.txt")" = 1 ] \
      || fail "log as $kind: stderr does not name the refusal once: $(cat "$E2E_WORK/stderr.txt")"
  fi
  stop_program
done

# The dump's two files planted, one row per key press; each dump is refused, touches nothing and
# is named in the log. The log is one of ours that an older version left open to all: it is
# appended to and becomes owner-only.
rm -f "$E2E_LOG"
echo "[1] an older version's line" > "$E2E_LOG"
chmod 644 "$E2E_LOG"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: listening" 20
png=$TMPDIR/nibblet_canvas.png
txt=$TMPDIR/nibblet_debug.txt
row=0
for kind in link fifo foreign hardlink; do
  for file in "$png" "$txt"; do
    row=$((row + 1))
    rm -f "$png" "$txt"
    kept=$(plant "$kind" "$file")
    before=$([ -z "$kept" ] || cat "$kept")
    xdotool key a
    wait_for_count "probe\[main\]: dump rejected" "$row" 10
    [ -z "$kept" ] || [ "$(cat "$kept")" = "$before" ] || fail "$kind at $file: written into"
    told=$(refusal "$kind" "$file")
    [ -z "$told" ] || wait_for_log "\] debug_dump: $told\$" 5
  done
done
rm -f "$png" "$txt"
xdotool key a
wait_for_log "probe\[main\]: dump ok" 10
for file in "$E2E_LOG" "$png" "$txt"; do
  [ "$(stat -c %a "$file")" = 600 ] || fail "$file has mode $(stat -c %a "$file")"
done
[ "$(head -n 1 "$E2E_LOG")" = "[1] an older version's line" ] || fail "the older log was not kept"
echo "hostile_temp_folder: nothing written into, nothing blocked, every refusal named"
