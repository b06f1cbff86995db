# What the screen shows of the pet equals the frame the page drew. Without a compositing manager the
# window has an opaque background: the frame on paper. With one (xcompmgr, started and stopped while
# the pet runs) it is see-through: the frame over the desktop, in daze and in muyu while the head
# moves, with no earlier pose left behind.
#
# The same moment: right after a frame dump the web process is stopped, so the screen keeps its last
# frame; once the page's 3 s dump timer has fallen due the screen is captured and the process goes
# on, and the first thing the page does is to dump the frame it drew last.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "idle_timeout_secs": 12}'
e2e_start "$NIBBLET_BIN"
wait_for_log 'window `main`: opaque background: no compositing manager' 20
wait_for_log 'window `main`: frame path: native, its web extension answered' 20
web=$(web_process)
win=$(window_id "认真的团子")
[ -n "$win" ] || fail "no pet window"
read -r win_x win_y win_w win_h <<< "$(window_geometry "$win")"
dump=$TMPDIR/nibblet_canvas.png
status=$TMPDIR/nibblet_debug.txt

# wait_for_state STATE SECONDS: waits for a frame dump taken in that state.
wait_for_state() {
  local i
  for i in $(seq 1 $(($2 * 10))); do
    grep -q "^state=$1 " "$status" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no frame dump in state $1 within $2 s"
}

# same_moment NAME STATE [KEY]: leaves NAME-screen.png (the window's area) and NAME-frame.png (the
# dump of the frame on the screen) in the artifacts; the frame before it was taken in STATE. A
# starved page may dump its next frame only after daze has turned muyu: then KEY is pressed again
# for a new daze, up to three times.
same_moment() {
  local attempt keyed
  for attempt in 1 2 3; do
    rm -f "$dump" "$status"
    wait_for_file "$status" 30
    grep -q "^state=$2 " "$status" && break
    [ -n "${3:-}" ] && [ "$attempt" -lt 3 ] \
      || fail "$1: the frame before the capture is not in $2: $(head -n 1 "$status")"
    echo "$1: the next frame was dumped in $(head -n 1 "$status"), not $2; pressing $3 again"
    keyed=$(now_ns)
    xdotool key "$3"
    wait_for_dump_after "$keyed" "$2" 30
  done
  kill -STOP "$web"
  # Long enough for the page's dump timer (every 3 s) to fall due while the page is stopped.
  sleep 3.3
  screenshot "$E2E_WORK/screen.png"
  rm -f "$dump" "$status"
  kill -CONT "$web"
  wait_for_file "$status" 30
  convert "$E2E_WORK/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$E2E_ARTIFACTS/$1-screen.png"
  cp "$dump" "$E2E_ARTIFACTS/$1-frame.png"
}

# shows_frame NAME BACKGROUND: the window's area is the frame over BACKGROUND (an ImageMagick
# colour) within a small tolerance, and nothing is drawn away from the frame's own pixels.
shows_frame() {
  local screen=$E2E_ARTIFACTS/$1-screen.png frame=$E2E_ARTIFACTS/$1-frame.png
  local expected=$E2E_ARTIFACTS/$1-expected.png error strays
  convert -size "${win_w}x${win_h}" "xc:$2" "$frame" -composite "$expected"
  # Mean absolute difference over all pixels and channels, 0 to 1.
  # (compare ends with status 1 when the pictures differ at all.)
  error=$({ compare -metric MAE "$screen" "$expected" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/')
  # Strongly differing pixels more than 6 px away from anything the frame draws: an earlier pose.
  strays=$(convert "$screen" "$expected" -compose difference -composite -colorspace gray -threshold 20% \
    \( "$frame" -alpha extract -threshold 0 -morphology Dilate Disk:6 -negate \) \
    -compose multiply -composite -format '%[fx:round(mean*w*h)]' info:)
  echo "$1: mean difference $error, stray pixels $strays"
  awk -v e="$error" 'BEGIN { exit !(e < 0.01) }' || fail "$1: the screen differs from the frame (MAE $error)"
  [ "$strays" -le 20 ] || fail "$1: $strays pixels of an earlier frame are on the screen"
}

# pixel_of FILE X Y: the colour of one pixel, as ImageMagick names it.
pixel_of() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# No compositing manager: the frame on an opaque paper-coloured background.
wait_for_input_listener
keyed=$(now_ns)
xdotool key a
wait_for_dump_after "$keyed" daze 30
same_moment opaque-daze daze a
[ "$(pixel "$E2E_ARTIFACTS/opaque-daze-screen.png" 2 2)" = "250,246,240,255" ] \
  || fail "the window's corner is not the paper background: $(pixel "$E2E_ARTIFACTS/opaque-daze-screen.png" 2 2)"
shows_frame opaque-daze 'rgb(250,246,240)'

# A compositing manager starts: the window turns see-through.
e2e_start_compositor
wait_for_log 'window `main`: see-through: a compositing manager blends the window' 30
keyed=$(now_ns)
xdotool key b
wait_for_dump_after "$keyed" daze 30
same_moment daze daze b
desktop=$(pixel_of "$E2E_ARTIFACTS/daze-screen.png" 1 1)
[ "$(convert "$E2E_ARTIFACTS/daze-screen.png" -format '%[pixel:p{1,1}]' info:)" != "srgb(250,246,240)" ] \
  || fail "the desktop does not show through the window"
shows_frame daze "$desktop"
wait_for_state muyu 40
same_moment muyu muyu
shows_frame muyu "$desktop"

# It stops: the opaque background comes back.
e2e_stop_compositor
wait_for_count 'window `main`: opaque background' 2 30
