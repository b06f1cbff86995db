# The helpers' window lookups and waits hold on a busy X server and a slow program: xdotool ends
# with an X error when a window vanishes while it searches, which must not read as "no such window";
# a state that the probe page logs only after a while is waited for.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# One window that stays, and clients whose windows come and go all the time.
xmessage -title stays "a window that stays" 2> /dev/null &
E2E_PIDS+=("$!")
stays=$(wait_for_window stays 30 --onlyvisible)
(
  while :; do
    for _ in 1 2; do xmessage -timeout 1 "a window that vanishes" > /dev/null 2>&1 & done
    sleep 0.2
  done
) &
churn=$!
E2E_PIDS+=("$churn")
wait_for_window xmessage 30 > /dev/null

for round in $(seq 1 100); do
  for options in "" --onlyvisible; do
    # shellcheck disable=SC2086 # no options is no argument
    got=$(window_id stays $options)
    [ "$got" = "$stays" ] || fail "lookup $round ${options:-by name}: '$got', wanted $stays"
  done
done
# The window is there all along: waiting for it to go must not end early.
if (wait_for_no_window stays 2) 2> /dev/null; then
  fail "wait_for_no_window found no window 'stays' while it was there"
fi
kill "$churn"
wait_for_no_window xmessage 30

# A state line that comes a second after the wait began; a state that never comes still fails.
echo "[$(date +%s)] probe[main]: pet://state {\"state\":\"muyu\"}" > "$E2E_LOG"
mark=$(log_length)
(sleep 1 && echo "[$(date +%s)] probe[main]: pet://state {\"state\":\"busy\"}" >> "$E2E_LOG") &
E2E_PIDS+=("$!")
wait_for_probe_states "$mark" busy 15
if (wait_for_probe_states "$mark" 'busy daze' 1) 2> /dev/null; then
  fail "wait_for_probe_states accepted states that were not logged"
fi

# Frame dumps as a page that has just loaded writes them: blank ones before its first frame. The
# wait takes the first dump that shows the pet, and fails on a pet that stays blank.
blank=$E2E_WORK/blank.png
drawn=$E2E_WORK/drawn.png
convert -size 221x221 xc:none "$blank"
convert -size 221x221 xc:none -fill black -draw 'circle 110,110 110,5' "$drawn"
# dump_blank_then_drawn N: a dump every 0.3 s, the first N blank, the others drawn.
dump_blank_then_drawn() {
  local i
  for i in $(seq 1 100); do
    cp "$([ "$i" -le "$1" ] && echo "$blank" || echo "$drawn")" "$TMPDIR/nibblet_canvas.png"
    echo "state=daze ms_since_input=$i listener_ok=true" > "$TMPDIR/nibblet_debug.txt"
    sleep 0.3
  done
}
dump_blank_then_drawn 2 &
E2E_PIDS+=("$!")
wait_for_pet_dump "$E2E_WORK/dump.png" 221x221+0+0 15 "blank, blank, then drawn"
kill "$!"
dump_blank_then_drawn 100 &
E2E_PIDS+=("$!")
if (wait_for_pet_dump "$E2E_WORK/dump.png" 221x221+0+0 3 "blank throughout") 2> /dev/null; then
  fail "wait_for_pet_dump took a blank dump for the pet"
fi

# A window of one flat colour is no pet.
xmessage -title flat -geometry 200x200+40+40 -xrm '*borderWidth: 0' -bg '#336699' -fg '#336699' -buttons '' ' ' \
  2> /dev/null &
E2E_PIDS+=("$!")
flat=$(wait_for_window flat 30 --onlyvisible)
wait_for_size "$flat" 200 200 30
if (expect_pet_shown "a flat window" "$flat" 2) 2> /dev/null; then
  fail "expect_pet_shown took a flat window for the pet"
fi

# The settings window's readiness: the watchdog of a window destroyed before it, still sleeping,
# gives up on its own window after the new one was made; only the new window's own watchdog (16 s
# after its creation) means that its page never reported ready.
now=$(date +%s)
{
  echo "[$((now - 20))] open_settings: window created"
  echo "[$((now - 5))] open_settings: window created"
  echo "[$((now - 4))] settings watchdog: still not ready, destroying window"
} > "$E2E_LOG"
(sleep 1 && echo "[$(date +%s)] settings ready" >> "$E2E_LOG") &
E2E_PIDS+=("$!")
wait_for_settings_ready 2 15
{
  echo "[$((now - 20))] open_settings: window created"
  echo "[$((now - 16))] open_settings: window created"
  echo "[$now] settings watchdog: still not ready, destroying window"
} > "$E2E_LOG"
if (wait_for_settings_ready 2 15) 2> /dev/null; then
  fail "wait_for_settings_ready missed the window's own watchdog giving up"
fi
