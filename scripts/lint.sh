#!/usr/bin/env bash
# Lints what the build does not check: the JavaScript (ESLint, eslint.config.js) and the layout of
# the C++ (clang-format, .clang-format). Fails on the first finding of either; changes nothing.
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
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || status=1
exit $status
