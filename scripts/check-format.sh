#!/usr/bin/env bash
# Checks that every C and C++ source of the repository follows .clang-format, and names each file
# that does not. With --fix it rewrites them in place instead.
#
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = "--fix" ] && fix=1

command -v clang-format >/dev/null || { echo "check-format: clang-format is missing" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' ':!:tests/samples/**')
if [ $fix = 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "check-format: $f does not follow .clang-format (scripts/check-format.sh --fix rewrites it)"
    bad=1
  fi
done
exit $bad
