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

# Two screenshots of a pet that types (600x400, its desk the lowest 150 rows): a paw that moves on
# the desk is a move; a still picture with a stray pixel on the desk is none, nor is a move above
# the desk.
# screen_with_paws LEFT_PAW_Y FILE [STRAY]: the screen with the left paw's centre at that height
# (the right one at 310), and a black pixel on the desk when STRAY is given.
screen_with_paws() {
  local stray=()
  [ -z "${3:-}" ] || stray=(-fill black -draw 'point 300,380')
  convert -size 600x400 xc:'#2e5d8a' -fill '#c8a070' -draw 'rectangle 0,250 599,399' -fill white \
    -draw "ellipse 200,$1 30,18 0,360" -draw 'ellipse 400,310 30,18 0,360' "${stray[@]}" "$2"
}
screen_with_paws 310 "$E2E_WORK/paws-up.png"
screen_with_paws 330 "$E2E_WORK/paw-down.png"
screen_with_paws 310 "$E2E_WORK/stray.png" stray
screen_with_paws 150 "$E2E_WORK/paw-high.png"
screen_with_paws 170 "$E2E_WORK/paw-higher.png"
desk=600x150+0+250
pet_moved "$E2E_WORK/paws-up.png" "$E2E_WORK/paw-down.png" "$desk" \
  || fail "pet_moved missed a paw that moved ($MOVED_SHARE of the desk changed)"
if pet_moved "$E2E_WORK/paws-up.png" "$E2E_WORK/stray.png" "$desk"; then
  fail "pet_moved took a stray pixel for a move ($MOVED_SHARE of the desk changed)"
fi
if pet_moved "$E2E_WORK/paw-high.png" "$E2E_WORK/paw-higher.png" "$desk"; then
  fail "pet_moved took a move above the desk for one on it ($MOVED_SHARE of the desk changed)"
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
