# A benchmark folder configures as a project of its own, with the whole project below it (what
# its run.sh does): the project's CMake files must find their own files, not the benchmark's.
#   bench_project.test.sh BENCH_DIR
set -euo pipefail
work=$(mktemp -d /tmp/nibblet-bench-project.XXXXXX)
trap 'rm -rf "$work"' EXIT
if ! "${CMAKE:-cmake}" -S "$1" -B "$work" -G Ninja > "$work.log" 2>&1; then
  cat "$work.log" >&2
  rm -f "$work.log"
  echo "FAIL: $1 does not configure as a project of its own" >&2
  exit 1
fi
rm -f "$work.log"
# The pet's pages are embedded from the project's ui/, not from a folder of the benchmark.
grep -q "index.html" "$work/nibblet/nibblet_assets.gresource.xml" \
  || { echo "FAIL: the pages were not found" >&2; exit 1; }
echo "$1 configures as a project of its own"
