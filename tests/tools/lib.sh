# Sourced by tests/tools/*.test.sh: runs test pages in the real web view through webview_shot
# under a private X server and probes what they post.
#   shot_begin                       start the X server (stopped on exit), make the output folder
#   shot PAGE OUT [webview_shot args] run a page of the source tree; fails the test on error
#   SHOT_SECONDS                     how long one run may take to deliver (webview_shot
#                                    --timeout): a loaded machine takes a minute and more to start
#                                    the engine, so it is the time a page that hangs is given
#   pixel PNG X Y                    prints "R G B A" (0-255) of one pixel
#   expect_pixel PNG X Y R G B A TOL LABEL   every channel within TOL
#   expect_dark PNG X Y MAX LABEL    opaque, and R, G, B at most MAX
#   expect_probes PNG PREFIX         one expectation per line of standard input, either
#                                    "X Y R G B A TOL LABEL" or "X Y dark MAX LABEL"; PREFIX
#                                    opens each label; PROBES_READ counts the lines
#   shot_end                         exits non-zero when any expectation failed
# Environment (set by ctest): NIBBLET_WEBSHOT, NIBBLET_SOURCE_DIR, NIBBLET_SHOT_DIR.
set -euo pipefail
: "${NIBBLET_WEBSHOT:?path of webview_shot}"
: "${NIBBLET_SOURCE_DIR:?source tree}"
: "${NIBBLET_SHOT_DIR:?output folder}"
CONVERT=/usr/bin/convert
SHOT_FAILURES=0
SHOT_SECONDS=240

# shellcheck source=../../scripts/xvfb.sh
source "$NIBBLET_SOURCE_DIR/scripts/xvfb.sh"
# The pages' texts are Chinese: the tools read and write them as UTF-8 whatever ctest's locale.
source "$NIBBLET_SOURCE_DIR/scripts/utf8-locale.sh"
use_utf8_locale

shot_begin() {
  mkdir -p "$NIBBLET_SHOT_DIR"
  start_private_xvfb
  trap stop_private_xvfb EXIT
}

shot() {
  local page=$1 out=$2
  shift 2
  if ! "$NIBBLET_WEBSHOT" --timeout "$SHOT_SECONDS" "$@" "$NIBBLET_SOURCE_DIR/$page" "$out" >"$out.console" 2>&1; then
    echo "FAIL: $page $* did not deliver a result:" >&2
    cat "$out.console" >&2
    exit 1
  fi
}

pixel() {
  local f="p{$2,$3}"
  "$CONVERT" "$1" -format "%[fx:round(255*$f.r)] %[fx:round(255*$f.g)] %[fx:round(255*$f.b)] %[fx:round(255*$f.a)]" info:
}

fail() {
  echo "FAIL: $*" >&2
  SHOT_FAILURES=$((SHOT_FAILURES + 1))
}
source "$NIBBLET_SOURCE_DIR/tests/on_error.sh"

expect_pixel() {
  local png=$1 x=$2 y=$3 tol=$8 label=$9
  local want=("$4" "$5" "$6" "$7") got
  read -r -a got <<<"$(pixel "$png" "$x" "$y")"
  local i
  for i in 0 1 2 3; do
    local d=$((got[i] - want[i]))
    if [ "${d#-}" -gt "$tol" ]; then
      fail "$label: pixel ($x,$y) of $(basename "$png") is ${got[*]}, expected ${want[*]} (±$tol)"
      return
    fi
  done
  echo "ok: $label (${got[*]})"
}

expect_dark() {
  local png=$1 x=$2 y=$3 max=$4 label=$5 got
  read -r -a got <<<"$(pixel "$png" "$x" "$y")"
  if [ "${got[3]}" -lt 250 ] || [ "${got[0]}" -gt "$max" ] || [ "${got[1]}" -gt "$max" ] || [ "${got[2]}" -gt "$max" ]; then
    fail "$label: pixel ($x,$y) of $(basename "$png") is ${got[*]}, expected opaque ink"
    return
  fi
  echo "ok: $label (${got[*]})"
}

expect_probes() {
  local png=$1 prefix=$2 x y kind rest
  PROBES_READ=0
  while read -r x y kind rest; do
    PROBES_READ=$((PROBES_READ + 1))
    if [ "$kind" = dark ]; then
      read -r max label <<<"$rest"
      expect_dark "$png" "$x" "$y" "$max" "$prefix: $label"
    else
      read -r g b a tol label <<<"$rest"
      expect_pixel "$png" "$x" "$y" "$kind" "$g" "$b" "$a" "$tol" "$prefix: $label"
    fi
  done
}

shot_end() {
  if [ "$SHOT_FAILURES" -gt 0 ]; then
    echo "$SHOT_FAILURES expectation(s) failed; pictures in $NIBBLET_SHOT_DIR" >&2
    exit 1
  fi
}
