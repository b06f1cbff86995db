#!/usr/bin/env bash
# The summary at the end of a test run (scripts/failed-tests-report.sh) holds what each failed
# ctest said, under its name. A real ctest run in a scratch folder has failing tests of each kind:
# page tests under the node that runs the page tests (node writes their TAP itself, whichever
# version it is), one with failed assertions and one whose file does not load; a GoogleTest (its
# output as GoogleTest prints it, fixtures/googletest_failure.txt); an end-to-end script that
# fails through lib.sh's fail; and a test that passes and is not named.
#
#   failed_tests_report.test.sh SOURCE_DIR NODE CTEST
set -euo pipefail
source_dir=$1 node=$2 ctest=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "failed_tests_report: $*" >&2
  exit 1
}

cat > "$work/blinks.test.mjs" << 'EOF'
import test from 'node:test';
import assert from 'node:assert/strict';

const blinksAfter = (keys) => keys.length - 1;

test('a still pet does not blink', () => assert.equal(blinksAfter(['a']), 0));
test('the cat blinks once per key', () => {
  assert.equal(blinksAfter(['a', 's']), 2);
});
test('a blink', async (t) => {
  await t.test('opens both eyes again', () => {
    assert.deepEqual({ left: 'open', right: 'shut' }, { left: 'open', right: 'open' });
  });
});
EOF
cat > "$work/missing_module.test.mjs" << 'EOF'
import test from 'node:test';
import { paws } from './no-such-module.mjs';

test('paws', () => paws());
EOF
cat > "$work/stands_still.test.sh" << 'EOF'
source "$NIBBLET_SOURCE_DIR/tests/e2e/lib.sh"
echo "[1] state: daze" > "$E2E_LOG"
fail "the pet stood still while keys were typed"
EOF
cat > "$work/CTestTestfile.cmake" << EOF
add_test(js.blinks "$node" --test "$work/blinks.test.mjs")
add_test(js.missing_module "$node" --test "$work/missing_module.test.mjs")
add_test(blink_tests.BlinkCount.NamesTheState bash -c "cat '$here/fixtures/googletest_failure.txt'; exit 1")
add_test(e2e.stands_still bash "$work/stands_still.test.sh")
set_tests_properties(e2e.stands_still PROPERTIES
  ENVIRONMENT "NIBBLET_SOURCE_DIR=$source_dir;E2E_ARTIFACTS=$work/artifacts")
add_test(passes true)
EOF
(cd "$work" && "$ctest" --parallel 4 > "$work/ctest.txt" 2>&1) && fail "the scratch ctest run passed"
[ "$(wc -l < "$work/Testing/Temporary/LastTestsFailed.log")" = 4 ] \
  || fail "the scratch ctest run did not fail as planned: $(cat "$work/ctest.txt")"

report=$("$source_dir/scripts/failed-tests-report.sh" "$work")
# section NAME: the part of the report under NAME's heading (test names hold no space).
section() { awk -v head="--- $1" '$0 == head { inside = 1; next } /^--- [^ ]+$/ { inside = 0 } inside' <<< "$report"; }
# expect NAME TEXT...: NAME's part of the report holds each TEXT (fixed strings).
expect() {
  local name=$1 text part
  shift
  part=$(section "$name")
  for text in "$@"; do
    grep -qF -- "$text" <<< "$part" || fail "the report has no '$text' for $name:
$report"
  done
}

expect js.blinks "the cat blinks once per key" "1 !== 2" "expected: 2" "actual: 1" \
  "blinks.test.mjs:7:" "blinks.test.mjs:8:" \
  "a blink > opens both eyes again" "right: 'shut'" "right: 'open'" "blinks.test.mjs:11:"
expect js.missing_module "Cannot find module" "no-such-module.mjs"
expect blink_tests.BlinkCount.NamesTheState "[  FAILED  ] BlinkCount.NamesTheState" \
  'Which is: "daze"'
expect e2e.stands_still "FAIL (stands_still): the pet stood still while keys were typed"
if grep -qx -- '--- passes' <<< "$report" || grep -q 'a still pet' <<< "$report"; then
  fail "the report names a test that passed:
$report"
fi

mkdir -p "$work/clean"
[ -z "$("$source_dir/scripts/failed-tests-report.sh" "$work/clean")" ] \
  || fail "the report says something for a build folder where no test failed"
echo "failed_tests_report: every failed test's message is in the report (node $("$node" --version))"
