#!/usr/bin/env bash
# The lint in a plain copy of the tree (no .git, as a downloaded archive or a copied folder): it must
# pass on the tree as it is, fail on a misformatted source file and name it, and leave alone C++
# files in the folders that hold no source (build folders, out/, node_modules, hidden folders).
#
#   plain_copy.test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT

fail() {
  echo "plain_copy: $*" >&2
  exit 1
}

tar -C "$source_dir" -c --exclude=./.git --exclude='./build*' --exclude=./node_modules \
  --exclude=./out . | tar -C "$copy" -x
[ ! -e "$copy/.git" ] || fail "the copy still has .git"
# ESLint and its configuration's packages come from the tree's own install (npm ci).
[ -d "$source_dir/node_modules" ] || fail "no node_modules in $source_dir: run 'npm ci' there"
ln -s "$source_dir/node_modules" "$copy/node_modules"

# run_lint: runs the copy's lint, keeping its output in $output and its exit status in $status.
run_lint() {
  set +e
  output=$(cd "$copy" && ./scripts/lint.sh 2>&1)
  status=$?
  set -e
}

# Misformatted C++ where no source is: the lint must not read it.
for folder in build build-release out tests/node_modules/some-package .cache; do
  mkdir -p "$copy/$folder"
  printf 'int  not_source ;\n' > "$copy/$folder/not_source.cpp"
done
run_lint
[ "$status" -eq 0 ] || fail "the lint failed on the plain copy (status $status):
$output"

misformatted=src/platform/debug_log.cpp
printf 'int  misformatted ;\n' >> "$copy/$misformatted"
run_lint
[ "$status" -ne 0 ] || fail "the lint passed with $misformatted misformatted"
grep -q "^\./$misformatted:.*clang-format" <<< "$output" \
  || fail "the lint did not name $misformatted:
$output"
if grep -q not_source <<< "$output"; then
  fail "the lint read files outside the source:
$output"
fi
echo "plain_copy: the lint passes on a plain copy and names a misformatted file"
