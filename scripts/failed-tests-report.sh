#!/usr/bin/env bash
# Prints, for each test that failed in the last ctest run of a build folder, the lines of its
# output that say what failed and its last lines, so that the failures are seen where a run ends
# and not only among the hundreds of lines of a parallel run. GoogleTest and the end-to-end tests
# say it in lines of their own (FAILED, Failure, Expected … Which is; FAIL); a page test under
# node --test says it in TAP: each failed test with the groups it is in, the lines of its error,
# expected and actual values, where it stands and the line of the assertion. Prints nothing when
# no test failed.
#
#   failed-tests-report.sh BUILD_DIR
set -euo pipefail
temporary=$1/Testing/Temporary
[ -s "$temporary/LastTestsFailed.log" ] || exit 0

# tap_failures: reads node's TAP and prints each failed test. A group whose only fault is a failed
# subtest is left out (its subtests are named with it); a test file that ended before its tests
# ran says why only in the comment lines before its own line, which are shown then.
tap_failures() {
  awk -v most=10 -v most_lines=20 '
    function indentation(line) { match(line, /^ */); return RLENGTH }
    function keep(line) { report = report "\n" line }
    function finish() {
      block = 0
      if (subtests_failed) return
      if (++failures > most) return
      print report
      if (file_ended) for (i = 0; i < comments; i++) print "  | " comment[i]
    }
    {
      depth = indentation($0)
      text = substr($0, depth + 1)
    }
    block && text == "..." && depth == block_depth { finish(); comments = 0; next }
    block && (depth > block_depth || text == "") {
      if (kept_key && ++kept_lines <= most_lines) keep("  " substr($0, block_depth + 1))
      else if (kept_key && kept_lines == most_lines + 1) keep("      …")
      if (stack_next && text != "") { keep("  at: " text); stack_next = 0 }
      next
    }
    block && depth == block_depth {
      key = text
      sub(/:.*/, "", key)
      kept_key = key ~ /^(location|error|expected|actual)$/
      kept_lines = 0
      stack_next = key == "stack"
      if (kept_key) keep("  " text)
      if (key == "failureType" && text ~ /subtestsFailed/) subtests_failed = 1
      if (key == "exitCode") file_ended = 1
      next
    }
    /^ *# Subtest: / { group[int(depth / 4)] = substr(text, 12); next }
    /^ *not ok [0-9]+/ {
      name = text
      sub(/^not ok [0-9]+( - )?/, "", name)
      for (level = int(depth / 4) - 1; level >= 0; level--) name = group[level] " > " name
      report = "not ok: " name
      block = 1
      block_depth = depth + 2
      subtests_failed = file_ended = kept_key = stack_next = 0
      next
    }
    /^ *ok [0-9]+/ { comments = 0; next }
    /^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) [0-9.]+$/ { next }
    /^ *# / { if (comments < 15) comment[comments++] = substr(text, 3) }
    END { if (failures > most) print "(and " failures - most " more failed tests)" }'
}

echo "=== test: what the failed tests said"
while IFS= read -r name; do
  name=${name#*:}
  echo "--- $name"
  # Its output in ctest's log: after the start line, a line "Output:" and a line of dashes (mawk
  # has no {n,} in its patterns).
  output=$(awk -v name="$name" '
    index($0, "\"" name "\" start time:") == 1 { inside = 1; next }
    inside && /^<end of output>$/ { exit }
    inside && ++line <= 2 && (/^Output:$/ || /^--------------------+$/) { next }
    inside { print }' "$temporary/LastTest.log")
  grep -E -m 12 '^FAIL|\[  FAILED  \]|Failure$|^Expected|^  Actual|Which is' <<< "$output" || true
  tap_failures <<< "$output"
  echo "  (its last lines:)"
  tail -n 8 <<< "$output"
done < "$temporary/LastTestsFailed.log"
