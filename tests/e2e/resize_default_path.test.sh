# Resizing the pet on the default frame path, as on a desktop: wheel notches over the pet (one at
# a time and three in a row) and the settings window's size slider, at GDK_SCALE=1 and 2, in a
# program started under a compositing manager (which then stops) and in one started without (which
# then gets one). After every step: no web process ended, the configuration holds every notch and
# slider step, the window has the new size, the page dumps frames of that size, and the screen shows
# the pet in the window (a screenshot, under the compositor too), drawn and moving.
source "$(dirname "$0")/lib.sh"
e2e_start_x
unset NIBBLET_FRAME_PATH

paper="srgb(250,246,240)"

# no_crash WHEN: fails when a web process has ended so far.
no_crash() {
  local ended
  ended=$(log_lines_after 0 'crashed or was killed|exceeded its memory limit')
  [ -z "$ended" ] || fail "$WHERE, $1: $ended"
}

# pet_share FILE: the share of the pet window's area on a screenshot that is neither the desktop
# (the screenshot's top-left pixel) nor the opaque window's paper: what the pet draws there.
pet_share() {
  local desktop
  desktop=$(convert "$1" -format '%[pixel:p{0,0}]' info:)
  convert "$1" -alpha off -crop "${w}x${h}+${x}+${y}" +repage -fuzz 3% \
    -fill black -opaque "$desktop" -fill black -opaque "$paper" \
    -fill white +opaque black -colorspace gray -format '%[fx:mean]' info:
}

# window_crop_sum FILE: a checksum of the pet window's area on a screenshot.
window_crop_sum() { convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 rgb:- | md5sum | cut -c1-32; }

# alive WHEN: fails when the program itself has ended (not a web process: the window would vanish
# and the steps after it would only wait).
alive() {
  local status=0
  kill -0 "$E2E_PID" 2>/dev/null && return 0
  wait "$E2E_PID" 2>/dev/null || status=$?
  fail "$WHERE, $1: the program ended (exit status $status)"
}

# blank_on_screen NAME SHARE SINCE: fails on a window that shows nothing of the pet; first watches
# it a while longer, so that the message tells a passing blank from one that stays.
blank_on_screen() {
  local name=$1 share=$2 since=$3 blank_at shot later i after="still blank"
  blank_at=$(now_ns)
  cp "$E2E_ARTIFACTS/$WHERE-$name.png" "$E2E_ARTIFACTS/$WHERE-$name-blank.png"
  for i in $(seq 1 20); do
    sleep 0.5
    shot=$E2E_ARTIFACTS/$WHERE-$name-later.png
    screenshot "$shot"
    later=$(pet_share "$shot")
    if at_least "$later" 0.15; then
      after="drawn ($later) $(( ($(now_ns) - blank_at) / 1000000 )) ms later"
      break
    fi
  done
  alive "$name"
  fail "$WHERE, $name: the window is blank on the screen ($share of it drawn," \
    "$(( (blank_at - since) / 1000000 )) ms after the step, once the page dumped frames of" \
    "the new size; $after)"
}

# resized NAME SCALE: after the step NAME the configuration says SCALE (no notch or step lost), the
# window is 340 × SCALE logical pixels, the page dumps frames of its physical size, and every
# screenshot of the window shows the pet until two of them differ (it moves).
resized() {
  local name=$1 scale=$2 side shot first="" now share i dumped since
  since=$(now_ns)
  alive "$name"
  wait_for_config scale "$scale" 20
  side=$(awk -v s="$scale" -v g="$gdk_scale" 'BEGIN { printf "%d", int(340 * s + 0.5) * g }')
  wait_for_size "$win" "$side" "$side" 20
  read -r x y w h <<< "$(window_geometry "$win")"
  for i in 1 2 3 4; do
    next_dump "$E2E_WORK/dump.png" 20
    dumped=$(identify -format '%w %h' "$E2E_WORK/dump.png")
    [ "$dumped" = "$side $side" ] && break
  done
  [ "$dumped" = "$side $side" ] || fail "$WHERE, $name: the page dumps frames of $dumped, wanted $side $side"
  for i in $(seq 1 20); do
    shot=$E2E_ARTIFACTS/$WHERE-$name.png
    screenshot "$shot"
    share=$(pet_share "$shot")
    at_least "$share" 0.15 || blank_on_screen "$name" "$share" "$since"
    now=$(window_crop_sum "$shot")
    [ -z "$first" ] && first=$now
    [ "$now" != "$first" ] && break
    sleep 0.3
  done
  [ "$now" != "$first" ] || fail "$WHERE, $name: the picture stands still"
  no_crash "$name"
  alive "$name"
  echo "$WHERE, $name: scale $scale, ${side} px, $share of the window drawn"
}

# notch BUTTON: one wheel notch over the pet's centre (4 up, 5 down).
notch() {
  alive "notch $1"
  # --sync: the click goes out once the X server has the pointer over the pet.
  timeout 10 xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) || alive "notch $1"
  xdotool click "$1"
}

# start_pet: the program with the frame dump on, at the default size, its pet window in win.
start_pet() {
  e2e_write_config '{"debug_dump": true}'
  e2e_start "$NIBBLET_BIN"
  win=$(wait_for_window "认真的团子" 30)
  wait_for_log 'window `main`: frame path: native, its web extension answered' 30
  resized start 0.65
}

# settings_window: opens the settings window (a second copy asks for it) and prints its id.
settings_window() {
  local id i
  "$NIBBLET_BIN"
  wait_for_settings_ready 1 60
  for i in $(seq 1 100); do
    for id in $(xdotool search --pid "$E2E_PID" 2>/dev/null || true); do
      if LC_ALL=C.UTF-8 xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qF '= "认真的团子 · 设置"'; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "$WHERE: no settings window"
}

# slider_step SETTINGS KEYS...: the keys to the focused settings window; then the pet is raised
# above it (at GDK_SCALE=2 the settings window covers most of the screen).
slider_step() {
  local settings=$1
  shift
  timeout 5 xdotool windowfocus --sync "$settings" > /dev/null 2>&1 || xdotool windowfocus "$settings"
  sleep 0.2
  xdotool key "$@"
  xdotool windowraise "$win"
}

for gdk_scale in 1 2; do
  export GDK_SCALE=$gdk_scale

  # Started under a compositing manager, the see-through window a desktop shows.
  WHERE="GDK_SCALE=$gdk_scale, see-through"
  e2e_start_compositor
  start_pet
  wait_for_log 'window `main`: see-through' 20
  for scale in 0.6 0.55 0.5; do
    notch 5
    resized "notch-$scale" "$scale"
  done
  # Three notches in a row: none is lost.
  notch 4; sleep 0.4; notch 4; sleep 0.4; notch 4
  resized three-notches 0.65
  settings=$(settings_window)
  # The size slider from the keyboard: Tab past the four tabs, then one step right, then another.
  slider_step "$settings" Tab Tab Tab Tab Tab Right
  resized slider-0.7 0.7
  slider_step "$settings" Right
  resized slider-0.75 0.75
  # The compositing manager stops: the window turns opaque and keeps resizing.
  e2e_stop_compositor
  WHERE="GDK_SCALE=$gdk_scale, after the compositor"
  wait_for_log 'window `main`: opaque background' 20
  notch 5
  resized notch-0.7 0.7
  e2e_stop

  # Started without one; then one starts.
  WHERE="GDK_SCALE=$gdk_scale, opaque"
  start_pet
  wait_for_log 'window `main`: opaque background' 20
  for scale in 0.6 0.55; do
    notch 5
    resized "notch-$scale" "$scale"
  done
  e2e_start_compositor
  WHERE="GDK_SCALE=$gdk_scale, compositor started"
  wait_for_log 'window `main`: see-through' 20
  notch 4
  resized notch-0.6 0.6
  notch 4
  resized notch-0.65 0.65
  e2e_stop_compositor
  e2e_stop
done
