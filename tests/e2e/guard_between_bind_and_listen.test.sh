# A copy that starts while the first copy has bound its guard name and does not listen on it yet
# (held there by a preloaded library; no runtime folder, so the abstract names guard) must not take
# the name for free and run on the next one: once the first copy listens, the later copy ends with
# 0, and the first runs alone and opens its settings window.
source "$(dirname "$0")/lib.sh"
e2e_start_x
unset XDG_RUNTIME_DIR
hold_library=$NIBBLET_BUILD_DIR/tests/libhold_after_bind.so
[ -f "$hold_library" ] || fail "no $hold_library"
held=$E2E_WORK/held-after-bind

env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" LD_PRELOAD="$hold_library" \
  NIBBLET_HOLD_AFTER_BIND="$held" "$NIBBLET_BIN" \
  > "$E2E_WORK/stdout.txt" 2> "$E2E_WORK/stderr.txt" &
E2E_PID=$!
E2E_PIDS+=("$E2E_PID")
for i in $(seq 1 600); do
  [ ! -e "$held" ] || break
  kill -0 "$E2E_PID" 2>/dev/null || fail "the first copy ended before it bound a name"
  sleep 0.1
done
[ -e "$held" ] || fail "the first copy bound no guard name within 60 s"

"$NIBBLET_BIN" > "$E2E_WORK/later.txt" 2>&1 &
later=$!
E2E_PIDS+=("$later")

# later_copy_met_the_first: the later copy has the start-up lock open (it waits for it: the first
# copy holds it), holds a guard name of its own, or has ended.
later_copy_met_the_first() {
  local inode link
  kill -0 "$later" 2>/dev/null || return 0
  for link in "/proc/$later/fd/"*; do
    case $(readlink "$link" 2>/dev/null) in */com.nibblet.app.startup-guard*.lock) return 0 ;; esac
  done
  for inode in $(ls -l "/proc/$later/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'); do
    grep -Eq " $inode @com\.nibblet\.app\.startup-guard-" /proc/net/unix && return 0
  done
  return 1
}
for i in $(seq 1 600); do
  ! later_copy_met_the_first || break
  sleep 0.1
done
later_copy_met_the_first || fail "the later copy neither waited for the first nor took a name"
rm -f "$held"

# The later copy must end with 0; starting up beside the first makes it a second pet.
for i in $(seq 1 600); do
  kill -0 "$later" 2>/dev/null || break
  [ "$(startups)" -le 1 ] \
    || fail "the later copy started up beside the first (a second pet): $(cat "$E2E_WORK/later.txt")"
  sleep 0.1
done
kill -0 "$later" 2>/dev/null && fail "the later copy was still running after 60 s"
code=0
wait "$later" || code=$?
[ "$code" = 0 ] || fail "the later copy ended with $code: $(cat "$E2E_WORK/later.txt")"

wait_for_log "startup: webview2=" 60
wait_for_log "open_settings: begin" 15
[ "$(startups)" = 1 ] || fail "a second copy started up"
kill -0 "$E2E_PID" || fail "the first copy ended"
echo "guard_between_bind_and_listen: the later copy ended with 0 and the first runs alone"
