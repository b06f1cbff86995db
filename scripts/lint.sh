#!/usr/bin/env bash
# Lints what the build does not check: the JavaScript (ESLint, eslint.config.js) and the layout of
# the C++ (clang-format, .clang-format). Fails on the first finding of either; changes nothing.
# Works in a plain copy of the tree as well as in a git checkout: the C++ files are found on disk,
# leaving out what ESLint and .gitignore leave out (build folders, out/, node_modules) and hidden
# folders (.git, tool caches), so in a clean checkout it checks exactly the tracked files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
if [ -x node_modules/.bin/eslint ]; then
  node_modules/.bin/eslint --max-warnings 0 . || status=1
else
  echo "lint: ESLint is not installed; run 'npm ci' in $root (scripts/install-deps.sh test does)" >&2
  status=1
fi
find . \( -path './build*' -o -path './out' -o -name node_modules \
  -o -path './.*' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 \
  | LC_ALL=C sort -z | xargs -0 clang-format --dry-run --Werror || status=1
exit $status
