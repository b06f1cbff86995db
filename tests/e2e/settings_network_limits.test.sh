# The settings page against servers that never finish or answer too much, in the real program
# built for the local stand-in server. One that sends the headers of version.json and then a byte
# every 2 s, and one that drips even the headers of the feedback answer: each request gives up
# after its time limit with its failure status, the connection is dropped and the button works
# again. One that sends 300 MB (in 30 s): the update check fails once the cap is passed, and the
# feedback post succeeds on its status. How much the server sent before the connection closed and
# the peak memory of the web and network processes are printed, not checked: the page aborts its
# request, but on a loaded machine the web view's network process has been seen to read on to the
# end regardless.
source "$(dirname "$0")/lib.sh"
e2e_start_x
source "$(dirname "$0")/settings_lib.sh"

WARN_COLOUR='#b3543f'
PLAIN_COLOUR='#6f8f5f'
# status_kind SHOT REGION: takes a screenshot and prints the colour of the status line in REGION:
# warn, plain or none (an empty line).
status_kind() {
  local crop=$E2E_WORK/status.png
  shot "$1"
  /usr/bin/convert "$E2E_ARTIFACTS/$1.png" -crop "$2" +repage "$crop"
  if [ "$(count_colour "$crop" "$WARN_COLOUR" 10)" -ge 20 ]; then
    echo warn
  elif [ "$(count_colour "$crop" "$PLAIN_COLOUR" 10)" -ge 20 ]; then
    echo plain
  else
    echo none
  fi
}
# wait_status SHOT REGION KIND SECONDS: waits until the status line shows KIND.
wait_status() {
  local deadline=$(( $(date +%s) + $4 ))
  while [ "$(date +%s)" -le "$deadline" ]; do
    [ "$(status_kind "$1" "$2")" = "$3" ] && return 0
  done
  return 1
}
# wait_answered PATH SECONDS: waits for the server's note that an answer to PATH ended, and
# prints it.
wait_answered() {
  local i line
  for i in $(seq 1 $(( $2 * 10 ))); do
    line=$(grep -F "\"answered\":\"$1\"" "$server_log" | tail -n 1)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.1
  done
  return 1
}
# answer_field LINE FIELD: a field of the server's note.
answer_field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$1" "$2"; }
wait_server_count() {
  local i
  for i in $(seq 1 300); do [ "$(server_count "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  fail "the server got $(server_count "$1") $1 requests within 30 s, not $2"
}
# peak_mb NAME: the highest resident memory so far of the program's processes called NAME, in MB.
peak_mb() {
  local pid peak=0 kb
  for pid in $(pgrep -P "$E2E_PID" "$1" || true); do
    kb=$(awk '/^VmHWM:/{print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${kb:-0}" -gt "$peak" ] && peak=$kb
  done
  echo $(( peak / 1024 ))
}
peaks() { echo "peak memory: web process $(peak_mb WebKitWebProces) MB, network process $(peak_mb WebKitNetworkPr) MB"; }

start_deploy_server slow-drip
e2e_start "$NIBBLET_SERVED_BIN"
open_settings_page "$NIBBLET_SERVED_BIN" 1
echo "at the start: $(peaks)"
about_status="400x20+$((sx + 200))+$((sy + 163))"
feedback_status="400x20+$((sx + 200))+$((sy + 298))"

# gives_up WHAT REGION METHOD PATH: after the click that sends WHAT to the dripping server, its
# status line in REGION waits plainly 10 s on, shows the failure by 40 s, and the server sees the
# connection dropped before its answer was out.
gives_up() {
  local started answered remaining
  started=$(date +%s)
  wait_server_count "$3" 1
  # (A loaded machine may take 10 s to see the request: then there is nothing to wait for.)
  remaining=$(( started + 10 - $(date +%s) ))
  [ "$remaining" -le 0 ] || sleep "$remaining"
  [ "$(status_kind "$1-waiting" "$2")" = plain ] || fail "no plain waiting status 10 s into the $1"
  wait_status "$1-failed" "$2" warn 30 || fail "the $1 still waits after 40 s"
  echo "$1, dripping: failed after $(( $(date +%s) - started )) s"
  answered=$(wait_answered "$4" 10) || fail "the page kept the dripping connection of the $1"
  [ "$(answer_field "$answered" complete)" = false ] || fail "the dripping answer to the $1 was read to its end"
}

# Update check: "正在检查…" while the body drips, then the failure; the button works again.
tab 2
at 544 133
gives_up update-check "$about_status" GET /site/version.json
at 544 133
wait_server_count GET 2

# Feedback: the answer's headers drip as well.
tab 3
type_into 394 75 "the pet froze twice today"
at 538 272
gives_up feedback "$feedback_status" POST /api/collections/nb_feedback/records

# 300 MB answers: the feedback post first, as the web view may go on reading an aborted update
# answer for a while.
start_deploy_server huge
: > "$server_log"
at 538 272
wait_server_count POST 1
# Success is plain and empties itself 3 s later; "正在发送…" would stay.
wait_status huge-send-done "$feedback_status" none 30 || fail "the feedback send did not succeed"

tab 2
wait_status huge-check-before "$about_status" warn 30 || fail "the second check did not end"
before=$(crop_sum "$E2E_ARTIFACTS/huge-check-before.png" "$about_status")
at 544 133
started=$(date +%s)
# A new failure text, not the one the dripping server left.
until [ "$(status_kind huge-check-failed "$about_status")" = warn ] \
  && [ "$(crop_sum "$E2E_ARTIFACTS/huge-check-failed.png" "$about_status")" != "$before" ]; do
  [ $(( $(date +%s) - started )) -le 30 ] || fail "the update check of a 300 MB answer did not fail"
done
echo "update check, 300 MB: failed after $(( $(date +%s) - started )) s"
for path in /api/collections/nb_feedback/records /site/version.json; do
  answered=$(wait_answered "$path" 60) || fail "the 300 MB answer to $path never ended"
  echo "$path, 300 MB: $(answer_field "$answered" sent) bytes sent in $(answer_field "$answered" ms) ms before the connection closed"
done
echo "$(peaks)"
