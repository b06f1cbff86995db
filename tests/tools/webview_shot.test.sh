#!/usr/bin/env bash
# webview_shot itself: results are written as posted, and every way a page can fail is an error.
source "$(dirname "$0")/lib.sh"
shot_begin
out=$NIBBLET_SHOT_DIR/broken
page=$NIBBLET_SOURCE_DIR/tests/js/pages/broken.html

expect_exit() {
  local want=$1 label=$2
  shift 2
  local rc=0
  "$NIBBLET_WEBSHOT" --timeout "$SHOT_SECONDS" "$@" >"$out.console" 2>&1 || rc=$?
  if [ "$rc" -ne "$want" ]; then
    fail "$label: exit $rc, expected $want"
    cat "$out.console" >&2
  else
    echo "ok: $label (exit $rc)"
  fi
}

rm -f "$out.json" "$out.txt"
expect_exit 0 "a posted object is written as JSON" --query fail=json "$page" "$out.json"
node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  if (r.answer !== 42 || JSON.stringify(r.list) !== "[1,\"two\"]") process.exit(1);' "$out.json" ||
  fail "JSON result: $(cat "$out.json" 2>/dev/null)"
expect_exit 0 "a posted string is written as it is" --query fail=text "$page" "$out.txt"
[ "$(cat "$out.txt" 2>/dev/null)" = 'plain text' ] || fail "text result: $(cat "$out.txt" 2>/dev/null)"
expect_exit 2 "an uncaught error" --query fail=throw "$page" "$out.x"
expect_exit 2 "an unhandled rejection" --query fail=reject "$page" "$out.x"
expect_exit 2 "a module that does not load" --query fail=import "$page" "$out.x"
expect_exit 124 "a page that never answers" --timeout 2 --query fail=silent "$page" "$out.x"
expect_exit 3 "a page that does not exist" "$NIBBLET_SOURCE_DIR/tests/js/pages/no-such-page.html" "$out.x"
expect_exit 1 "bad arguments" --size 12 "$page" "$out.x"
expect_exit 4 "an output that cannot be written" --query fail=text "$page" "$NIBBLET_SHOT_DIR/no/such/dir/x"
[ ! -e "$out.x" ] || fail "a failed run left an output file"
shot_end
