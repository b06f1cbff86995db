# Start-up with whatever lies where config.json is expected: a folder, a link to a FIFO, a link to
# /dev/zero, hand-edited values out of range, the temporary file of an interrupted save. The pet
# always appears at a sane size, the defaults take over where the entry cannot be read (the entry
# itself kept as config.json.bak), and nothing hangs or grows without bound.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# start_and_expect_side SIDE: starts the program and waits for its pet window at that size.
start_and_expect_side() {
  rm -f "$E2E_LOG"
  e2e_start "$NIBBLET_BIN"
  local win
  win=$(wait_for_window "认真的团子" 30)
  wait_for_size "$win" "$1" "$1" 10
  kill -0 "$E2E_PID" || fail "the program ended"
}

stop_program() {
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=()
}

reset_config_folder() {
  rm -rf "$(dirname "$E2E_CONFIG")"
  mkdir -p "$(dirname "$E2E_CONFIG")"
}

defaults_written() {
  [ -f "$E2E_CONFIG" ] && [ ! -L "$E2E_CONFIG" ] || fail "$1: config.json is not a regular file"
  [ "$(config_value usage_count)" = "0" ] && [ "$(config_value scale)" = "0.65" ] \
    || fail "$1: config.json does not hold the defaults"
}

# A folder named config.json: moved aside whole.
reset_config_folder
mkdir "$E2E_CONFIG"
echo kept > "$E2E_CONFIG/inside"
start_and_expect_side 221
defaults_written "folder"
[ "$(cat "$E2E_CONFIG.bak/inside")" = "kept" ] || fail "folder: not kept as config.json.bak"
stop_program

# A link to a FIFO nobody writes: start-up does not wait on it; the FIFO stays a FIFO.
reset_config_folder
mkfifo "$E2E_WORK/fifo"
ln -s "$E2E_WORK/fifo" "$E2E_CONFIG"
start_and_expect_side 221
defaults_written "link to a FIFO"
[ "$(readlink "$E2E_CONFIG.bak")" = "$E2E_WORK/fifo" ] || fail "link to a FIFO: link not kept"
[ -p "$E2E_WORK/fifo" ] || fail "link to a FIFO: the FIFO was replaced"
stop_program

# A link to /dev/zero: nothing is read from it, memory stays small.
reset_config_folder
ln -s /dev/zero "$E2E_CONFIG"
start_and_expect_side 221
defaults_written "link to /dev/zero"
[ "$(readlink "$E2E_CONFIG.bak")" = "/dev/zero" ] || fail "link to /dev/zero: link not kept"
rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$E2E_PID/status")
[ "$rss_kb" -lt 1048576 ] || fail "link to /dev/zero: ${rss_kb} kB resident"
stop_program

# Hand-edited values out of range and a newer temporary file of a save that was cut short: the
# values are brought into range (scale 100 -> 2.0, a 680-pixel window), the temporary file is
# removed and never read, and the first save (the ticker's position save) writes the values back.
reset_config_folder
e2e_write_config '{"scale": 100, "opacity": -3, "usage_count": 10}'
printf '{"usage_count": 999}' > "$E2E_CONFIG.tmp"
start_and_expect_side 680
[ ! -e "$E2E_CONFIG.tmp" ] || fail "the leftover temporary file is still there"
wait_for_config scale 2 20
[ "$(config_value opacity)" = "0.2" ] || fail "opacity written back as $(config_value opacity)"
[ "$(config_value usage_count)" = "10" ] || fail "usage_count is $(config_value usage_count)"
stop_program

reset_config_folder
e2e_write_config '{"scale": -5}'
start_and_expect_side 102
stop_program
echo "hostile_startup: every row started the pet"
