# The runtime folder can change between the first copy's start and a later one's: XDG_RUNTIME_DIR
# names a folder that is missing at the first start and is made (mode 0700) while the first copy
# runs, as the desktop's own libraries do; or a private folder is opened to others. Either way a
# later copy must find the first: it ends with 0 within a few seconds and the first copy opens its
# settings window.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# later_copy_finds_first ROW: a later copy must end with 0 and the first open its settings window.
later_copy_finds_first() {
  local start code elapsed_ms
  start=$(date +%s%N)
  set +e
  timeout 15 "$NIBBLET_BIN" > "$E2E_WORK/later.txt" 2>&1
  code=$?
  set -e
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$code" -ne 124 ] || fail "$1: the later copy was still running after 15 s (a second pet)"
  [ "$code" -eq 0 ] || fail "$1: the later copy ended with $code: $(cat "$E2E_WORK/later.txt")"
  wait_for_log "open_settings: begin" 10
  wait_for_log "open_settings: window created" 15
  kill -0 "$E2E_PID" || fail "$1: the first copy ended"
  echo "$1: the later copy ended with 0 in ${elapsed_ms} ms"
}

# The folder is missing at the first start and appears while the first copy runs.
export XDG_RUNTIME_DIR=$E2E_WORK/later
e2e_start "$NIBBLET_BIN"
if [ -d "$XDG_RUNTIME_DIR" ]; then
  echo "the first copy's libraries made the runtime folder"
else
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
chmod 700 "$XDG_RUNTIME_DIR"
later_copy_finds_first "folder made after the first start"
e2e_stop

# The folder is private at the first start and open to others afterwards.
export XDG_RUNTIME_DIR=$E2E_WORK/run
e2e_start "$NIBBLET_BIN"
chmod 755 "$XDG_RUNTIME_DIR"
later_copy_finds_first "folder opened to others after the first start"
