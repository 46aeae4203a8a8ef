#!/usr/bin/env bash
# Checks the include lines of every C, C++ and resource source of the repository, and names each
# line that breaks one of the two rules the build's include folders cannot catch:
#   - no include reaches through "../": a file includes another folder's header as
#     "<folder>/<file>.h", which only builds where its target links that folder;
#   - the engine's internal headers (anything in cbase/ but cbase.h) are included only inside
#     cbase/ and by what tests or measures the engine itself (tests/, fuzz/, bench/).
# Exit code 0 when every line keeps them, 1 when one does not.
#
#   scripts/check-includes.sh
set -euo pipefail
cd "$(dirname "$0")/.."

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
bad=0
report() {
  # $1: the rule's text; the rest: grep -nH lines, "file:line:text".
  local why=$1 hit file line text
  shift
  for hit in "$@"; do
    IFS=: read -r file line text <<<"$hit"
    echo "check-includes: $file:$line: $why: ${text#"${text%%[![:space:]]*}"}"
    bad=1
  done
}

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.rc' ':!:tests/samples/**')
mapfile -t upward < <(grep -nHE "${include}([^\">]*/)?\.\./" "${files[@]}" || true)
report 'includes through "../"; include "<folder>/<file>.h" and link the folder'"'"'s library' \
  "${upward[@]}"

outside=()
for f in "${files[@]}"; do
  case $f in cbase/* | tests/* | fuzz/* | bench/*) ;; *) outside+=("$f") ;; esac
done
mapfile -t internal < <(grep -nHE "${include}cbase/" "${outside[@]}" |
  grep -vE 'cbase/cbase\.h[">]' || true)
report "includes an engine-internal header; outside the engine only cbase/cbase.h" "${internal[@]}"
exit $bad
