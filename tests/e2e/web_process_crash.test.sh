# A web process that ends while the pet runs (killed here, under a compositing manager, where a pet
# window without frames is empty): the page loads again in a new web process, whose extension hands
# over a new frame channel, and within seconds the pet is on the screen and in the frame dump again.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
e2e_start "$NIBBLET_BIN"
wait_for_log 'window `main`: see-through: a compositing manager blends the window' 20
win=$(wait_for_window "认真的团子" 20)
read -r x y w h <<< "$(window_geometry "$win")"
area="${w}x$h+$x+$y"
next_dump "$E2E_ARTIFACTS/before.png" 15
expect_drawn_on_screen "$E2E_ARTIFACTS/before-screen.png" "$area" "no pet before the kill"

for round in 1 2; do
  web=$(web_process)
  kill -KILL "$web"
  killed=$(now_ns)
  # The next dumps come from the page in the new web process; the first may be taken before the
  # reloaded page has drawn.
  rm -f "$TMPDIR/nibblet_debug.txt"
  wait_for_pet_dump "$E2E_ARTIFACTS/after-$round.png" "${w}x$h+0+0" 30 "round $round"
  [ "$(web_process)" != "$web" ] || fail "round $round: the dump came from the killed web process"
  expect_drawn_on_screen "$E2E_ARTIFACTS/after-$round-screen.png" "$area" \
    "round $round: no pet on the screen after the kill"
  echo "round $round: drawn again $(( ($(now_ns) - killed) / 1000000 )) ms after the kill"
done
[ "$(count_log 'window `main`: the web process crashed or was killed, reloading the page')" = 2 ] \
  || fail "the log does not say twice that the page was reloaded"
# Each web process's extension answered: the window paints the frames again.
wait_for_count 'window `main`: frame path: native, its web extension answered' 3 15
