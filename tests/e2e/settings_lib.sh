# Sourced by the settings page's end-to-end tests after lib.sh: the local stand-in for the
# deployment's servers, and helpers that open the settings window and click, type and look in it.

port=${NIBBLET_TEST_SERVER_PORT:?}
server_log=$E2E_WORK/server.log
: > "$server_log"
server_pid=""
# start_deploy_server [MODE]: (re)starts the stand-in server (deploy_server.mjs) in that mode; its
# requests go on being written to server_log.
start_deploy_server() {
  local i
  if [ -n "$server_pid" ]; then
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  : > "$E2E_WORK/server.out"
  node "$NIBBLET_SOURCE_DIR/tests/e2e/deploy_server.mjs" "$port" "$server_log" "${1:-normal}" \
    > "$E2E_WORK/server.out" 2>&1 &
  server_pid=$!
  E2E_PIDS+=("$server_pid")
  for i in $(seq 1 100); do grep -q listening "$E2E_WORK/server.out" && break; sleep 0.1; done
  grep -q listening "$E2E_WORK/server.out" || fail "the test server did not start: $(cat "$E2E_WORK/server.out")"
}

# Clicks at a point of the settings window (x and y inside its 620×460 page).
at() { xdotool mousemove $((sx + $1)) $((sy + $2)) click 1; }
tab() { at 50 "$(( 87 + 43 * $1 ))"; sleep 0.3; }  # 0 偏好, 1 模型, 2 关于, 3 意见反馈
shot() { sleep 0.3; screenshot "$E2E_ARTIFACTS/$1.png"; }
# wait_region NAME REGION OP SUM: takes screenshots NAME.png until the region's checksum compares
# to SUM with OP (= or !=); false after 40 tries (12 s or more).
wait_region() {
  local i
  for i in $(seq 1 40); do
    shot "$1"
    [ "$(crop_sum "$E2E_ARTIFACTS/$1.png" "$2")" "$3" "$4" ] && return 0
  done
  return 1
}
# type_into X Y TEXT: clicks a text field of the page and types; returns once the field shows more
# than it did and has stopped changing (key events reach the page after a click that follows them
# otherwise, on a loaded machine).
type_into() {
  local area="300x20+$((sx + $1 - 150))+$((sy + $2 - 10))" empty last now i
  shot typing
  empty=$(crop_sum "$E2E_ARTIFACTS/typing.png" "$area")
  at "$1" "$2"
  xdotool type --delay 20 "$3"
  last=$empty
  for i in $(seq 1 40); do
    shot typing
    now=$(crop_sum "$E2E_ARTIFACTS/typing.png" "$area")
    [ "$now" != "$empty" ] && [ "$now" = "$last" ] && return 0
    last=$now
  done
  fail "the page did not show the typed text '$3'"
}
server_count() { grep -c "\"method\":\"$1\"" "$server_log" || true; }
focus_settings() { timeout 5 xdotool windowfocus --sync "$settings" >/dev/null 2>&1 || xdotool windowfocus "$settings"; sleep 0.2; }
# The program's window with this title, read from _NET_WM_NAME: under the POSIX locale the older
# title property that xdotool's name search reads cannot hold these characters.
find_window() {
  local id ids
  ids=$(search_windows --pid "$E2E_PID") || return 1
  for id in $ids; do
    if LC_ALL=C.UTF-8 xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qF "= \"$1\""; then
      echo "$id"
      return
    fi
  done
}
# wait_window TITLE: prints the id of the window with that title once it exists.
wait_window() {
  local id="" i
  for i in $(seq 1 100); do
    id=$(find_window "$1")
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window titled $1"
  echo "$id"
}
open_settings_page() {
  local bin=$1 nth=$2
  "$bin"
  wait_for_count "open_settings: window created" "$nth" 30
  wait_for_settings_ready "$nth"
  settings=$(wait_window "认真的团子 · 设置")
  read -r sx sy sw sh <<< "$(window_geometry "$settings")"
}

