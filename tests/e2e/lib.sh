# Sourced by the end-to-end tests: a private X server, a sandbox for the program's files (temp
# folder, runtime folder, configuration), and helpers to start the real binary and read its files.
# A command that fails ends the test with its line and the debug log, like fail does.
set -euo pipefail

E2E_NAME=$(basename "$0" .test.sh)
source "$NIBBLET_SOURCE_DIR/scripts/xvfb.sh"
# The tools (xdotool, xwininfo, node) read the Chinese window titles and texts as UTF-8 whatever
# locale ctest was started in; the program itself runs in E2E_PROGRAM_LOCALE (default: the POSIX
# locale, as on a bare system), so every test also checks that it copes with that.
source "$NIBBLET_SOURCE_DIR/scripts/utf8-locale.sh"
use_utf8_locale
E2E_PROGRAM_LOCALE=${E2E_PROGRAM_LOCALE:-C}

E2E_WORK=$(mktemp -d "/tmp/nibblet-e2e-$E2E_NAME.XXXXXX")
# (Set E2E_ARTIFACTS to keep copies of one test run side by side apart.)
E2E_ARTIFACTS=${E2E_ARTIFACTS:-${NIBBLET_BUILD_DIR:-/tmp}/e2e-artifacts/$E2E_NAME}
mkdir -p "$E2E_WORK/tmp" "$E2E_WORK/run" "$E2E_WORK/appdata" "$E2E_WORK/home" "$E2E_ARTIFACTS"
chmod 700 "$E2E_WORK/run"
export TMPDIR=$E2E_WORK/tmp XDG_RUNTIME_DIR=$E2E_WORK/run APPDATA=$E2E_WORK/appdata HOME=$E2E_WORK/home
unset NIBBLET_SIM_INPUT NIBBLET_AUTO_SETTINGS DBUS_SESSION_BUS_ADDRESS
E2E_LOG=$TMPDIR/nibblet_debug.log
E2E_CONFIG=$APPDATA/Nibblet/config.json
E2E_PIDS=()
E2E_OTHER_USER=""
E2E_COMPOSITOR_PID=""

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$E2E_COMPOSITOR_PID" ] || kill "$E2E_COMPOSITOR_PID" 2>/dev/null || true
  e2e_remove_other_user
  # Only a regular file: a FIFO planted at the log's name would keep cp waiting.
  [ ! -f "$E2E_LOG" ] || cp "$E2E_LOG" "$E2E_ARTIFACTS/" 2>/dev/null || true
  stop_private_xvfb
  rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL ($E2E_NAME): $*" >&2
  if [ -f "$E2E_LOG" ]; then
    echo "--- debug log ---" >&2
    tail -n 40 "$E2E_LOG" >&2
  fi
  exit 1
}

source "$NIBBLET_SOURCE_DIR/tests/on_error.sh"

# e2e_other_user: creates another local user for this test, named in E2E_OTHER_USER; it is removed
# again when the test ends. Tests running side by side may hold the user database's lock a moment.
e2e_other_user() {
  local name="nbe2e$$" i
  id "$name" > /dev/null 2>&1 && userdel "$name"
  for i in $(seq 1 50); do
    if useradd --system --no-create-home --user-group --shell /usr/sbin/nologin "$name" 2>/dev/null
    then
      E2E_OTHER_USER=$name
      return 0
    fi
    sleep 0.2
  done
  fail "cannot create the user $name"
}

e2e_remove_other_user() {
  local i
  [ -n "$E2E_OTHER_USER" ] || return 0
  for i in $(seq 1 50); do
    userdel "$E2E_OTHER_USER" 2>/dev/null && break
    sleep 0.2
  done
  E2E_OTHER_USER=""
}

# as_other_user COMMAND...: runs a command as E2E_OTHER_USER.
as_other_user() { runuser -u "$E2E_OTHER_USER" -- "$@"; }

# Starts the X server; extra arguments go to Xvfb.
e2e_start_x() { start_private_xvfb "$@"; }

# e2e_start_compositor: a compositing manager (xcompmgr), as on a desktop, under which the pet
# window is see-through; started before the program, it stays across e2e_stop.
e2e_start_compositor() {
  xcompmgr -n &
  E2E_COMPOSITOR_PID=$!
}

# e2e_stop_compositor: the compositing manager stops, as when a desktop turns it off.
e2e_stop_compositor() {
  kill "$E2E_COMPOSITOR_PID"
  wait "$E2E_COMPOSITOR_PID" 2>/dev/null || true
  E2E_COMPOSITOR_PID=""
}

# with_frames_extension BIN: prints the path of a copy of BIN in a folder of its own, beside a copy
# of the real program's frames extension (web-extensions/ beside NIBBLET_BIN): the test builds in
# the build's tests/ folder have none beside them and would draw through the web view only.
with_frames_extension() {
  local folder
  folder=$E2E_WORK/with-frames-$(basename "$1")
  mkdir -p "$folder/web-extensions"
  chmod 755 "$folder" "$folder/web-extensions"
  cp "$1" "$folder/"
  cp "$(dirname "$NIBBLET_BIN")/web-extensions/libnibblet_frames.so" "$folder/web-extensions/"
  echo "$folder/$(basename "$1")"
}

# program_in_own_folder: a copy of the program in a folder of its own, with an empty
# web-extensions/ beside it for the test to fill; sets bin_dir, extensions, library (the frames
# extension's place there) and built (the build's own frames extension).
program_in_own_folder() {
  bin_dir=$E2E_WORK/bin
  extensions=$bin_dir/web-extensions
  library=$extensions/libnibblet_frames.so
  built=$NIBBLET_BUILD_DIR/web-extensions/libnibblet_frames.so
  mkdir -p "$extensions"
  chmod 755 "$bin_dir" "$extensions"
  cp "$NIBBLET_BIN" "$bin_dir/nibblet"
}

# program_with_stop_answering_extension: program_in_own_folder, with the frames extension and, beside
# it, the library that stops the web process from answering (tests/e2e/broken/stop_answering.c):
# every web process that loads the extension loads it too.
program_with_stop_answering_extension() {
  program_in_own_folder
  cp "$built" "$library"
  cp "$NIBBLET_BROKEN_DIR/libstop_answering.so" "$extensions/"
}

# Every test runs the program from a copy in its own folder (under /tmp, its own): the program
# takes its frames extension only from a folder that no one but root and the user can change, from
# / down, and a checkout may well lie below a folder that its group or others can write to.
[ -z "${NIBBLET_BIN:-}" ] || NIBBLET_BIN=$(with_frames_extension "$NIBBLET_BIN")

# Writes a configuration file (JSON text) before the program starts.
e2e_write_config() {
  mkdir -p "$(dirname "$E2E_CONFIG")"
  printf '%s' "$1" > "$E2E_CONFIG"
}

# Starts a binary in the background (E2E_PID) and waits for its first log line.
e2e_start() {
  local bin=$1
  shift
  env -u LANG -u LANGUAGE LC_ALL="$E2E_PROGRAM_LOCALE" "$bin" "$@" \
    > "$E2E_WORK/stdout.txt" 2> "$E2E_WORK/stderr.txt" &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
  wait_for_log "startup: webview2=" 60
}

# Ends the running program and removes its debug log and frame dump, so that it can start afresh.
e2e_stop() {
  kill "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PIDS=()
  rm -f "$E2E_LOG" "$TMPDIR/nibblet_canvas.png" "$TMPDIR/nibblet_debug.txt"
}

# wait_for_log PATTERN SECONDS: waits until the debug log has a line matching the extended regex.
wait_for_log() {
  local pattern=$1 seconds=${2:-10} i
  for i in $(seq 1 $((seconds * 10))); do
    if [ -f "$E2E_LOG" ] && grep -Eq -- "$pattern" "$E2E_LOG"; then return 0; fi
    sleep 0.1
  done
  fail "no log line matching '$pattern' within ${seconds}s"
}

# log_length: how many lines the debug log has (a mark for the helpers below).
log_length() { wc -l < "$E2E_LOG"; }

# probe_states_after MARK: the states that the probe page of the pet window logged after line
# MARK of the debug log, in order, separated by spaces (nothing while there is none).
probe_states_after() {
  tail -n +"$(($1 + 1))" "$E2E_LOG" | { grep -o 'probe\[main\]: pet://state {"state":"[a-z]*"}' || true; } \
    | sed 's/.*:"\([a-z]*\)"}/\1/' | xargs
}

# wait_for_probe_states MARK REGEX SECONDS: waits until the states logged after line MARK match the
# extended regex (anchored at both ends).
wait_for_probe_states() {
  local mark=$1 want=$2 seconds=${3:-10} i states=""
  for i in $(seq 1 $((seconds * 10))); do
    states=$(probe_states_after "$mark")
    [[ $states =~ ^($want)$ ]] && return 0
    sleep 0.1
  done
  fail "states after line $mark: '$states', wanted '$want' within ${seconds}s"
}

# count_log PATTERN: how many log lines match.
count_log() { grep -Ec -- "$1" "$E2E_LOG" 2>/dev/null || true; }

# The log lines of the X errors that the program ignores, about ids of its own connection, as
# extended regexes: IGNORED_X_ERROR matches every such line, x_window_error_line ID (an id or a
# pattern of ids) only the line of a window error about ID, which comes once per id.
X_GONE="of this program's X connection is gone or was never made; ignoring its error"
IGNORED_X_ERROR="x11: (picture )?0x[0-9a-f]+ $X_GONE "
x_window_error_line() { echo "x11: $1 $X_GONE Bad(Window|Drawable) \\(request [0-9]+\\)\$"; }

# config_value KEY: the value of one key of the configuration file, as JSON text.
config_value() {
  node -e 'const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           process.stdout.write(JSON.stringify(c[process.argv[2]]))' "$E2E_CONFIG" "$1"
}

# wait_for_config KEY VALUE SECONDS
wait_for_config() {
  local key=$1 want=$2 seconds=${3:-10} i got=""
  for i in $(seq 1 $((seconds * 10))); do
    got=$(config_value "$key" 2>/dev/null || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "config $key is '$got', wanted '$want' within ${seconds}s"
}

# wheel_to_scale WINDOW SCALE: turns the wheel over the pet window until the configuration says
# SCALE (a number such as 2 or 1.2, as JSON writes it): at most three notches (of 0.05) in one
# change, the most the page takes at once; a notch the page missed is turned again.
wheel_to_scale() {
  local win=$1 want=$2 scale notches button i j x y w h
  for i in $(seq 1 40); do
    scale=$(config_value scale)
    [ "$scale" = "$want" ] && return 0
    read -r x y w h <<< "$(window_geometry "$win")"
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    read -r notches button <<< "$(awk -v s="$scale" -v t="$want" 'BEGIN {
      n = int((t > s ? t - s : s - t) / 0.05 + 0.5); print (n > 3 ? 3 : n), (t > s ? 4 : 5) }')"
    xdotool click --repeat "$notches" --delay 10 "$button"
    for j in $(seq 1 600); do
      [ "$(config_value scale)" != "$scale" ] && break
      sleep 0.1
    done
  done
  wait_for_config scale "$want" 5
}

# search_windows ARGUMENTS...: the ids that `xdotool search ARGUMENTS...` finds, one a line,
# nothing when none matches. xdotool ends with an X error (BadWindow) when a window it looks at
# vanishes during the search, which says nothing about the windows searched for: the search is
# made again.
search_windows() {
  local i found errors=$E2E_WORK/search-errors.$BASHPID
  for i in $(seq 1 100); do
    if found=$(xdotool search "$@" 2> "$errors"); then
      echo "$found"
      return 0
    fi
    # Without an X error, xdotool's failure means that no window matched.
    grep -q '^X Error' "$errors" || return 0
  done
  fail "xdotool search $* ended with an X error 100 times in a row: $(head -n 2 "$errors" | xargs)"
}

# window_id TITLE [OPTIONS...]: the id of the program's window with this title (first match),
# nothing when there is none; OPTIONS go to xdotool search (e.g. --onlyvisible).
window_id() {
  local title=$1 ids
  shift
  # Not a pipe into head: under pipefail a search that is still writing when head has its line
  # ends with SIGPIPE.
  ids=$(search_windows "$@" --name "^$title\$")
  echo "${ids%%$'\n'*}"
}

# wait_for_window TITLE SECONDS [OPTIONS...]: waits until a window has this title and prints its
# id; OPTIONS go to xdotool search.
wait_for_window() {
  local title=$1 seconds=${2:-20} i id
  shift $(($# < 2 ? $# : 2))
  for i in $(seq 1 $((seconds * 10))); do
    id=$(window_id "$title" "$@")
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  fail "no window titled '$title' within ${seconds}s"
}

# wait_for_no_window TITLE SECONDS: waits until no window has this title.
wait_for_no_window() {
  local i
  for i in $(seq 1 $((${2:-10} * 10))); do
    [ -z "$(window_id "$1")" ] && return 0
    sleep 0.1
  done
  fail "a window titled '$1' is still there after ${2:-10}s"
}

# window_geometry ID: prints "x y width height" of the window on the root window.
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                            /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

# screenshot FILE: the whole screen as PNG.
screenshot() { /usr/bin/import -window root "$1"; }

# pixel FILE X Y: "r,g,b,a" of one pixel (0-255).
pixel() {
  /usr/bin/convert "$1" -alpha on -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)],%[fx:int(255*p{$2,$3}.a)]" info:
}

# wait_for_count PATTERN N SECONDS: waits until at least N log lines match.
wait_for_count() {
  local pattern=$1 want=$2 seconds=${3:-10} i
  for i in $(seq 1 $((seconds * 10))); do
    [ "$(count_log "$pattern")" -ge "$want" ] && return 0
    sleep 0.1
  done
  fail "fewer than $want log lines match '$pattern' after ${seconds}s"
}

# nth_log_line PATTERN N: the number of the Nth line of the debug log matching the extended regex
# (nothing when there are fewer).
nth_log_line() { { grep -nE -- "$1" "$E2E_LOG" 2>/dev/null || true; } | sed -n "${2}p" | cut -d: -f1; }

# log_time LINE: the Unix time, in whole seconds, at which that line of the debug log was written.
log_time() { sed -n "${1}{s/^\[\([0-9]*\)\].*/\1/p;q}" "$E2E_LOG"; }

# log_lines_after LINE PATTERN [LAST]: the lines of the debug log after line LINE (up to line
# LAST, default the end) that match the extended regex, joined by " | ".
log_lines_after() {
  sed -n "$(($1 + 1)),${3:-\$}p" "$E2E_LOG" | { grep -E -- "$2" || true; } | paste -sd'|' | sed 's/|/ | /g'
}

# log_lines_after_seconds LINE SECONDS PATTERN: the lines of the debug log after line LINE that
# match the extended regex and were written SECONDS or more after it (by whole seconds).
log_lines_after_seconds() {
  sed -n "$(($1 + 1)),\$p" "$E2E_LOG" \
    | awk -v since=$(($(log_time "$1") + $2)) -v pattern="$3" \
      'match($0, /^\[[0-9]+\]/) && substr($0, 2, RLENGTH - 2) + 0 >= since && $0 ~ pattern' \
    | paste -sd'|' | sed 's/|/ | /g'
}

# wait_until_past LINE SECONDS: waits until SECONDS have passed since line LINE of the debug log
# was written, by the log's clock, with a second to spare.
wait_until_past() { while [ "$(date +%s)" -le $(($(log_time "$1") + $2 + 1)) ]; do sleep 0.2; done; }

# ready_line N: the line of the first "settings ready" of a page after the Nth settings window
# was created (nothing before that).
ready_line() {
  local created at
  created=$(nth_log_line 'open_settings: window created' "$1")
  [ -n "$created" ] || return 0
  at=$(tail -n +"$created" "$E2E_LOG" | { grep -n '\] settings ready$' || true; } | sed -n '1s/:.*//p')
  [ -z "$at" ] || echo $((created + at - 1))
}

# wait_for_settings_ready N SECONDS: waits until the page of the Nth settings window reports ready.
# The program's watchdog destroys a window whose page has not reported ready 16 s after it was
# created: that ends the wait at once, and the failure quotes what the watchdog did.
wait_for_settings_ready() {
  local nth=$1 seconds=${2:-60} i created=""
  for i in $(seq 1 $((seconds * 10))); do
    [ -n "$(ready_line "$nth")" ] && return 0
    created=$(nth_log_line 'open_settings: window created' "$nth")
    # Its own watchdog gives up 16 s after its creation; the watchdogs of windows made before it
    # may still be sleeping and give up on theirs earlier.
    if [ -n "$created" ] \
      && [ -n "$(log_lines_after_seconds "$created" 15 'settings watchdog: still not ready')" ]; then
      fail "the page of settings window $nth did not report ready within the watchdog's 16 s:" \
        "$(log_lines_after "$created" 'settings watchdog|settings: page load')"
    fi
    sleep 0.1
  done
  [ -n "$created" ] || fail "settings window $nth was not created within ${seconds}s"
  fail "the page of settings window $nth did not report ready within ${seconds}s of its creation"
}

# expect_watchdog_quiet N: once the page of the Nth settings window has reported ready, its
# watchdog leaves it alone. The watchdog looks 8 s after the window was created and, when it
# reloaded the page, again 16 s after: this waits, by the debug log's clock, until its last look
# is past (with a second to spare), then fails if a watchdog line follows the page's report before
# the next settings window was created (which clears the ready flag that every watchdog reads).
expect_watchdog_quiet() {
  local nth=$1 created ready next last_look=8 acted
  created=$(nth_log_line 'open_settings: window created' "$nth")
  ready=$(ready_line "$nth")
  [ -n "$ready" ] || fail "the page of settings window $nth has not reported ready"
  if [ -n "$(sed -n "${created},${ready}p" "$E2E_LOG" | grep 'settings watchdog: page not ready')" ]; then
    # Slower than 8 s (a loaded machine): the reload was due; the look that follows the report
    # is the second one.
    echo "the page of settings window $nth reported ready after the watchdog's first look (line $ready):" \
      "watching its second"
    last_look=16
  fi
  wait_until_past "$created" "$last_look"
  next=$(nth_log_line 'open_settings: window created' $((nth + 1)))
  acted=$(log_lines_after "$ready" 'settings watchdog' "$next")
  [ -z "$acted" ] || fail "the watchdog acted after the page of settings window $nth had reported ready" \
    "(log line $ready): $acted"
}

# mean_alpha FILE WxH+X+Y: the mean opacity (0 to 1) of a region of a PNG.
mean_alpha() { /usr/bin/convert "$1" -alpha on -crop "$2" +repage -alpha extract -format "%[fx:mean]" info:; }

# mean_level FILE WxH+X+Y: the mean brightness (0 to 1) of a region of a picture.
mean_level() { /usr/bin/convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:mean]" info:; }

# count_colour FILE COLOUR FUZZ%: how many pixels lie within FUZZ percent of COLOUR (not for black).
count_colour() {
  /usr/bin/convert "$1" -alpha off -fuzz "$3%" -fill black +opaque "$2" -fill white -opaque "$2" \
    -format "%[fx:round(mean*w*h)]" info:
}

# drawn_share FILE WxH+X+Y: the share (0 to 1) of a screenshot's region whose pixels differ from
# the desktop (the colour of the screenshot's top-left pixel): what a window draws there.
drawn_share() {
  local desktop
  desktop=$(/usr/bin/convert "$1" -format '%[pixel:p{0,0}]' info:)
  /usr/bin/convert "$1" -alpha off -crop "$2" +repage -fuzz 3% -fill black -opaque "$desktop" \
    -fill white +opaque black -colorspace gray -format "%[fx:mean]" info:
}

# pet_moved A B WxH+X+Y: whether the pet moved in a region between two screenshots: at least a
# hundredth of the region's pixels differ by more than 2 % in some channel, as a paw or a key that
# moves makes them, where a picture that stands still changes none, or a stray pixel. The share
# that differs is left in MOVED_SHARE.
pet_moved() {
  MOVED_SHARE=$(/usr/bin/convert "$1" "$2" -alpha off -crop "$3" +repage -compose difference \
    -composite -separate -evaluate-sequence max -threshold 2% -format "%[fx:mean]" info:)
  at_least "$MOVED_SHARE" 0.01
}

# expect_drawn_on_screen SHOT AREA WHAT: takes a screenshot (kept as SHOT) and fails with WHAT
# unless at least a fifth of AREA (WxH+X+Y) differs from the desktop.
expect_drawn_on_screen() {
  screenshot "$1"
  at_least "$(drawn_share "$1" "$2")" 0.2 || fail "$3"
}

# expect_no_web_process_end WHAT: fails, naming the step WHAT, once the debug log says that a web
# process ended.
expect_no_web_process_end() {
  local ended
  ended=$(log_lines_after 0 'crashed or was killed')
  [ -z "$ended" ] || fail "$1: $ended"
}

# expect_pet_shown WHAT WINDOW [SECONDS]: after a step that resizes the pet or changes what it draws
# (named WHAT): no web process has ended, and within SECONDS (default 30) a screenshot shows the pet
# in WINDOW: at least a tenth of the window differs from the desktop and it is not one flat colour
# (a window that draws nothing shows the desktop, or one colour). The last screenshot is kept.
expect_pet_shown() {
  local what=$1 win=$2 seconds=${3:-30} shot started x y w h share spread
  shot=$E2E_ARTIFACTS/shown-$(echo "$what" | tr -c 'a-zA-Z0-9.\n' - | head -c 60).png
  expect_no_web_process_end "$what"
  started=$(date +%s)
  while :; do
    read -r x y w h <<< "$(window_geometry "$win")"
    screenshot "$shot"
    share=$(drawn_share "$shot" "${w}x$h+$x+$y")
    spread=$(/usr/bin/convert "$shot" -crop "${w}x$h+$x+$y" +repage -colorspace gray \
      -format "%[fx:standard_deviation]" info:)
    at_least "$share" 0.1 && at_least "$spread" 0.1 && break
    [ $(($(date +%s) - started)) -lt "$seconds" ] \
      || fail "$what: the pet window is blank ${seconds}s on: $share of it drawn, spread $spread"
    sleep 0.2
  done
  expect_no_web_process_end "$what"
}

# at_least A B: true when the decimal A >= B.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

# wait_for_geometry WINDOW FIELDS WANT SECONDS: waits until the window's position ("x y") or size
# ("w h"), as FIELDS says, is WANT.
wait_for_geometry() {
  local win=$1 fields=$2 want=$3 seconds=$4 i x y w h got=""
  for i in $(seq 1 $((seconds * 10))); do
    read -r x y w h <<< "$(window_geometry "$win")"
    got=$([ "$fields" = "x y" ] && echo "$x $y" || echo "$w $h")
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "window $fields is '$got', wanted '$want' within ${seconds}s"
}

# wait_for_size WINDOW WIDTH HEIGHT SECONDS: waits until the window has that size.
wait_for_size() { wait_for_geometry "$1" "w h" "$2 $3" "${4:-5}"; }

# wait_for_position WINDOW X Y SECONDS: waits until the window's top-left corner is there.
wait_for_position() { wait_for_geometry "$1" "x y" "$2 $3" "${4:-10}"; }

# next_dump FILE SECONDS: waits for the pet page's next frame dump (the status file is written
# after the picture) and copies the picture to FILE and the status file beside it (FILE.status,
# with the time it was written, for dump_after). A
# picture caught while the following dump rewrites it is not a whole PNG: then the next is taken.
next_dump() {
  local out=$1 seconds=${2:-10} status=$TMPDIR/nibblet_debug.txt before now i
  before=$(stat -c %y "$status" 2>/dev/null || echo none)
  for i in $(seq 1 $((seconds * 10))); do
    now=$(stat -c %y "$status" 2>/dev/null || echo none)
    if [ "$now" != "$before" ]; then
      before=$now
      cp "$TMPDIR/nibblet_canvas.png" "$out" 2>/dev/null && cp -p "$status" "$out.status" \
        && /usr/bin/identify -regard-warnings "$out" > /dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  fail "no whole frame dump within ${seconds}s"
}

# wait_for_pet_dump FILE REGION SECONDS WHAT: follows the frame dumps (each copied to FILE) until
# one is at least 30 % opaque in REGION, i.e. shows the pet: a page that has just loaded may dump
# before it has drawn. Fails, naming WHAT, when the dumps of SECONDS are all blank.
wait_for_pet_dump() {
  local out=$1 region=$2 seconds=$3 what=$4 started alpha blank=0
  started=$(date +%s)
  while :; do
    next_dump "$out" "$seconds"
    alpha=$(mean_alpha "$out" "$region")
    at_least "$alpha" 0.3 && return 0
    blank=$((blank + 1))
    [ $(($(date +%s) - started)) -lt "$seconds" ] \
      || fail "$what: no pet in the frame dump: $blank dump(s) within ${seconds}s, the last $alpha opaque"
  done
}

# now_ns: the wall clock in nanoseconds (a mark for wait_for_dump_after).
now_ns() { date +%s%N; }

# wait_for_dump_after START_NS STATE SECONDS: waits for a frame dump whose status file says STATE
# and whose last input came at START_NS or later: the dump shows what an input made at START_NS
# caused, not a state from before it was handled.
wait_for_dump_after() {
  local start=$1 want=$2 seconds=${3:-10} i
  for i in $(seq 1 $((seconds * 10))); do
    dump_after "$start" "$want" && return 0
    sleep 0.1
  done
  fail "no frame dump in state $want after the input within ${seconds}s: $DUMP_STATUS"
}

# dump_after START_NS STATE [STATUS_FILE]: whether the last frame dump's status file (or the copy
# next_dump made) says STATE and an input at START_NS or later; DUMP_STATUS is its first line and
# DUMP_MS how many milliseconds after the last input the dump was taken.
dump_after() {
  local status=${3:-$TMPDIR/nibblet_debug.txt} written
  DUMP_STATUS=$(head -n 1 "$status" 2>/dev/null || true)
  written=$(stat -c %.9Y "$status" 2>/dev/null | tr -d .) || written=0
  [[ $DUMP_STATUS =~ ^state=$2\ ms_since_input=([0-9]+)\  ]] || return 1
  DUMP_MS=${BASH_REMATCH[1]}
  [ $((DUMP_MS * 1000000)) -le $((written - $1)) ]
}

# wait_for_input_listener SECONDS: waits until the program's input listener hears the pointer
# (input made before it listens is lost, and on a loaded machine it can start listening long after
# the window shows): moves the pointer in the top-left corner until a frame dump counts an input
# after the move (the program must run with debug_dump on).
wait_for_input_listener() {
  local seconds=${1:-60} started i moved
  started=$(date +%s)
  while [ $(( $(date +%s) - started )) -le "$seconds" ]; do
    moved=$(now_ns)
    xdotool mousemove 1 1 mousemove 2 2
    # The page dumps a frame every 3 s.
    for i in $(seq 1 50); do
      dump_after "$moved" '[a-z]+' && return 0
      sleep 0.1
    done
  done
  fail "the input listener did not hear the pointer within ${seconds}s (last dump: $DUMP_STATUS)"
}

# pet_area WINDOW: the window's place on the screen (WxH+X+Y).
pet_area() {
  local x y w h
  read -r x y w h <<< "$(window_geometry "$1")"
  echo "${w}x$h+$x+$y"
}

# pet_moves WHAT SECONDS: types until two screenshots of the pet window ($pet) taken around a key
# press differ, the second showing the pet; fails with WHAT after SECONDS.
pet_moves() {
  local what=$1 seconds=$2 started area before after
  started=$(date +%s)
  while :; do
    area=$(pet_area "$pet")
    screenshot "$E2E_WORK/before.png"
    xdotool key a
    sleep 0.3
    screenshot "$E2E_ARTIFACTS/moves.png"
    before=$(crop_sum "$E2E_WORK/before.png" "$area")
    after=$(crop_sum "$E2E_ARTIFACTS/moves.png" "$area")
    [ "$before" != "$after" ] && at_least "$(drawn_share "$E2E_ARTIFACTS/moves.png" "$area")" 0.1 \
      && return 0
    [ $(($(date +%s) - started)) -lt "$seconds" ] \
      || fail "$what: the pet did not move on the screen within ${seconds}s of typing"
  done
}

# hang NAME: makes the web process stop answering (the library tests/e2e/broken/stop_answering.c
# loaded into it, NIBBLET_E2E_HANG_MARK set) and checks that it did: the library took the mark, and
# the pet ($pet) stands still on the screen while keys are pressed. Sets hung_at (the log's length).
hang() {
  local area before after shot=$E2E_ARTIFACTS/${1// /-} i
  touch "$NIBBLET_E2E_HANG_MARK"
  for i in $(seq 1 100); do [ -e "$NIBBLET_E2E_HANG_MARK" ] || break; sleep 0.1; done
  [ ! -e "$NIBBLET_E2E_HANG_MARK" ] || fail "$1: the web process did not take the mark"
  hung_at=$(log_length)
  sleep 1
  area=$(pet_area "$pet")
  screenshot "$shot-hung.png"
  xdotool key a sleep 1 key b sleep 1
  screenshot "$shot-still-hung.png"
  before=$(crop_sum "$shot-hung.png" "$area")
  after=$(crop_sum "$shot-still-hung.png" "$area")
  [ "$before" = "$after" ] || fail "$1: the pet moved on the screen while its web process was stopped"
}

# crop_sum PNG WxH+X+Y: a checksum of a region of a screenshot.
crop_sum() { /usr/bin/convert "$1" -crop "$2" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1; }

# web_process: waits (10 s at most) until the program started last (E2E_PID) has its web process,
# and prints its process id.
web_process() {
  local i web
  for i in $(seq 1 1000); do
    web=$(pgrep -P "$E2E_PID" -f WebKitWebProcess | head -n 1) && [ -n "$web" ] && echo "$web" && return 0
    sleep 0.01
  done
  fail "no web process"
}

# watch_moves WINDOW: from now on records every move the X server makes of the window, read from
# the window's own ConfigureNotify events (xev), so that none is missed however short it stands
# there, whatever the load; returns once xev is seen to receive the window's events: a property
# change made for that is reported. moves_x prints the x of each move so far, in order;
# stop_watching_moves ends the recording.
watch_moves() {
  local win=$1 i
  E2E_MOVES=$E2E_WORK/moves-$win.txt
  stdbuf -oL xev -id "$win" -event structure -event property > "$E2E_MOVES" &
  E2E_MOVES_PID=$!
  E2E_PIDS+=("$E2E_MOVES_PID")
  for i in $(seq 1 100); do
    xprop -id "$win" -f NIBBLET_E2E_MARK 8s -set NIBBLET_E2E_MARK "$i"
    grep -q 'NIBBLET_E2E_MARK' "$E2E_MOVES" && return 0
    sleep 0.1
  done
  fail "xev reported no event of window $win after 100 property changes"
}
moves_x() { { grep -A1 '^ConfigureNotify' "$E2E_MOVES" | grep -o '([0-9-]*,' || true; } | tr -d '(,' | xargs; }
stop_watching_moves() {
  kill "$E2E_MOVES_PID"
  wait "$E2E_MOVES_PID" 2>/dev/null || true
}

# wait_for_file PATH SECONDS
wait_for_file() {
  local i
  for i in $(seq 1 $((${2:-10} * 10))); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "no file $1 after ${2:-10}s"
}

# wait_for_exit SECONDS: waits until the program (E2E_PID) has ended and sets E2E_CODE to its exit
# code.
wait_for_exit() {
  local i
  for i in $(seq 1 $((${1:-10} * 10))); do
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
      set +e
      wait "$E2E_PID"
      E2E_CODE=$?
      set -e
      E2E_PIDS=()
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end within ${1:-10}s"
}

# startups: how many copies of the program have started up (logged the web view's version).
startups() {
  local count
  count=$(count_log "startup: webview2=")
  echo "${count:-0}"
}
