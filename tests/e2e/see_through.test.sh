# What the screen shows of the pet equals the frame the page drew. Without a compositing manager the
# window has an opaque background: the frame on paper. With one (xcompmgr, started and stopped while
# the pet runs) it is see-through: the frame over the desktop, in daze and in muyu while the head
# moves, with no earlier pose left behind.
#
# The same moment: right after a frame dump the web process is stopped, so the screen keeps its last
# frame; once the page's 3 s dump timer has fallen due the screen is captured and the process goes
# on. Mostly the first thing the page then does is to dump the frame it drew last; but a refresh
# that fell due first draws a new frame before the dump (the mallet moves on in muyu), and the state
# may move on while the page is stopped (daze turns muyu under load). Such a capture is taken again.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "idle_timeout_secs": 20}'
e2e_start "$NIBBLET_BIN"
wait_for_log 'window `main`: opaque background: no compositing manager' 20
wait_for_log 'window `main`: frame path: native, its web extension answered' 20
web=$(web_process)
win=$(window_id "认真的团子")
[ -n "$win" ] || fail "no pet window"
read -r win_x win_y win_w win_h <<< "$(window_geometry "$win")"
dump=$TMPDIR/nibblet_canvas.png
status=$TMPDIR/nibblet_debug.txt

# dumped_in STATE: whether the last frame dump was taken in STATE.
dumped_in() { grep -q "^state=$1 " "$status"; }

# wait_for_state STATE SECONDS: waits for a frame dump taken in that state.
wait_for_state() {
  local i
  for i in $(seq 1 $(($2 * 10))); do
    dumped_in "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no frame dump in state $1 within $2 s"
}

# press_into STATE KEY: presses KEY and waits for a frame dump in STATE that came after it.
press_into() {
  local keyed
  keyed=$(now_ns)
  xdotool key "$2"
  wait_for_dump_after "$keyed" "$1" 30
}

# same_moment NAME STATE: leaves NAME-screen.png (the window's area), NAME-frame.png (the first
# dump after the capture) and NAME-before.png (the dump before it) in the artifacts, both taken in
# STATE. Returns 1 when either was not: a starved page may dump its next frame only after daze has
# turned muyu, and the state may move on while the page is stopped.
same_moment() {
  rm -f "$dump" "$status"
  wait_for_file "$status" 30
  if ! dumped_in "$2"; then
    echo "$1: the frame before the capture was dumped in $(head -n 1 "$status"), not $2"
    return 1
  fi
  kill -STOP "$web"
  cp "$dump" "$E2E_ARTIFACTS/$1-before.png"
  # Long enough for the page's dump timer (every 3 s) to fall due while the page is stopped.
  sleep 3.3
  screenshot "$E2E_WORK/screen.png"
  rm -f "$dump" "$status"
  kill -CONT "$web"
  wait_for_file "$status" 30
  convert "$E2E_WORK/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$E2E_ARTIFACTS/$1-screen.png"
  cp "$dump" "$E2E_ARTIFACTS/$1-frame.png"
  dumped_in "$2" && return 0
  echo "$1: the state moved on while the page was stopped: $(head -n 1 "$status")"
  return 1
}

# differs FRAME_A FRAME_B: whether two frame dumps differ in any pixel.
differs() {
  local error
  error=$({ compare -metric AE "$1" "$2" null: 2>&1 || true; } | sed 's/ .*//')
  [ "$error" != 0 ]
}

# shows_frame NAME BACKGROUND: whether the window's area is the frame over BACKGROUND (an
# ImageMagick colour; "desktop": the screen's own colour at 1,1) within a small tolerance, with
# nothing drawn away from the frame's own pixels. MISMATCH says how it is not.
shows_frame() {
  local screen=$E2E_ARTIFACTS/$1-screen.png frame=$E2E_ARTIFACTS/$1-frame.png
  local expected=$E2E_ARTIFACTS/$1-expected.png background=$2 error strays
  [ "$background" != desktop ] || background=$(pixel_of "$screen" 1 1)
  convert -size "${win_w}x${win_h}" "xc:$background" "$frame" -composite "$expected"
  # Mean absolute difference over all pixels and channels, 0 to 1.
  # (compare ends with status 1 when the pictures differ at all.)
  error=$({ compare -metric MAE "$screen" "$expected" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/')
  # Strongly differing pixels more than 6 px away from anything the frame draws: an earlier pose.
  strays=$(convert "$screen" "$expected" -compose difference -composite -colorspace gray -threshold 20% \
    \( "$frame" -alpha extract -threshold 0 -morphology Dilate Disk:6 -negate \) \
    -compose multiply -composite -format '%[fx:round(mean*w*h)]' info:)
  echo "$1: mean difference $error, stray pixels $strays"
  if ! awk -v e="$error" 'BEGIN { exit !(e < 0.01) }'; then
    MISMATCH="the screen differs from the frame (MAE $error)"
  elif [ "$strays" -gt 20 ]; then
    MISMATCH="$strays pixels of an earlier frame are on the screen"
  else
    return 0
  fi
  return 1
}

# screen_shows_frame NAME STATE BACKGROUND [KEY]: the screen shows the frame the page drew in
# STATE (KEY, when given, is pressed for a fresh STATE before each capture), over BACKGROUND (as
# shows_frame). A capture is taken again, up to three times, when the dumps around it were not
# both in STATE (which needs KEY), or when the screen differs from the dump after it while the
# page's picture changed since the dump before it: then the page may have drawn a new frame before
# it dumped. A screen that differs from a picture that stood still fails at once.
screen_shows_frame() {
  local attempt reason
  for attempt in 1 2 3; do
    [ -z "${4:-}" ] || press_into "$2" "$4"
    if ! same_moment "$1" "$2"; then
      [ -n "${4:-}" ] || fail "$1: the capture was not all in $2"
      reason="the capture was not all in $2"
      continue
    fi
    shows_frame "$1" "$3" && return 0
    differs "$E2E_ARTIFACTS/$1-before.png" "$E2E_ARTIFACTS/$1-frame.png" \
      || fail "$1: $MISMATCH, and the page's picture stood still during the capture"
    reason=$MISMATCH
    [ "$attempt" -eq 3 ] || echo "$1: $MISMATCH, but the page drew a new frame during the capture; capturing again"
  done
  fail "$1: $reason, in each of three captures"
}

# pixel_of FILE X Y: the colour of one pixel, as ImageMagick names it.
pixel_of() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# No compositing manager: the frame on an opaque paper-coloured background.
wait_for_input_listener
screen_shows_frame opaque-daze daze 'rgb(250,246,240)' a
[ "$(pixel "$E2E_ARTIFACTS/opaque-daze-screen.png" 2 2)" = "250,246,240,255" ] \
  || fail "the window's corner is not the paper background: $(pixel "$E2E_ARTIFACTS/opaque-daze-screen.png" 2 2)"

# A compositing manager starts: the window turns see-through.
e2e_start_compositor
wait_for_log 'window `main`: see-through: a compositing manager blends the window' 30
screen_shows_frame daze daze desktop b
desktop=$(pixel_of "$E2E_ARTIFACTS/daze-screen.png" 1 1)
[ "$desktop" != "srgb(250,246,240)" ] || fail "the desktop does not show through the window"
wait_for_state muyu 40
screen_shows_frame muyu muyu "$desktop"

# It stops: the opaque background comes back.
e2e_stop_compositor
wait_for_count 'window `main`: opaque background' 2 30
