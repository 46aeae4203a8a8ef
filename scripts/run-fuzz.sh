#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds each.
#
#   scripts/run-fuzz.sh BUILD_DIR SECONDS [WORKERS]
#
# WORKERS (default 1) processes run each target at once (libFuzzer's -jobs and -workers), their
# logs in BUILD_DIR/fuzz-<target>-logs/.
# Each target starts from its seed corpus (fuzz/corpus/<target>) and grows a working corpus in
# BUILD_DIR/fuzz-work/<target>; crashing inputs land in BUILD_DIR/fuzz-artifacts/<target>/.
# FUZZ_TARGETS (a space-separated list of target names, e.g. "table mutate") runs only those.
# Prints the executions and the crashes of each target; exits non-zero when any target crashed.
set -uo pipefail
build=$(cd "${1:?usage: run-fuzz.sh BUILD_DIR SECONDS}" && pwd)
seconds=${2:-120}
workers=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
found=0
for bin in "$build"/bin/fuzz_*; do
  [ -x "$bin" ] || continue
  case "$bin" in *_replay) continue ;; esac
  found=1
  name=$(basename "$bin")
  target=${name#fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && ! [[ " $FUZZ_TARGETS " == *" $target "* ]]; then continue; fi
  work="$build/fuzz-work/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$work" "$artifacts"
  echo "== $name: $seconds s"
  # Small inputs run fastest and reach the most: a table input of 64 KB still holds a header,
  # records and index pages (larger seeds are cut to that); an expression input is at most
  # the longest expression the compiler takes, plus a record. A program of writes runs at most
  # 24 steps, which 600 bytes hold; it is given that length from the start (-len_control=0),
  # since a short program only opens and closes.
  len_control=()
  case "$target" in
    table) max_len=65536 ;;
    mutate) max_len=600 len_control=(-len_control=0) ;;
    *) max_len=4200 ;;
  esac
  # No input may make one allocation of more than 256 MB: the inputs are small and the
  # in-memory files are capped at 16 MB.
  flags=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=$max_len
    "${len_control[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ "$workers" -gt 1 ]; then
    logs="$build/fuzz-$target-logs"
    rm -rf "$logs" && mkdir -p "$logs"
    (cd "$logs" && "$bin" -jobs="$workers" -workers="$workers" "${flags[@]}" \
      "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1)
    rc=$?
    cat "$logs"/fuzz-*.log >>"$log" 2>/dev/null
  else
    "$bin" "${flags[@]}" "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1
    rc=$?
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | awk '{ s += $1 } END { if (NR) print s }' || true)
  crashes=$(find "$artifacts" -type f | wc -l)
  corpus=$(find "$work" -type f | wc -l)
  echo "   executions: ${execs:-?}  working corpus: $corpus inputs  crash/timeout inputs: $crashes  (log: $log)"
  if [ $rc -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    grep -m1 -E 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error|SUMMARY' "$log" | sed 's/^/   /'
    find "$artifacts" -type f | sed 's/^/   input: /'
  fi
done
if [ $found -eq 0 ]; then
  echo "run-fuzz.sh: no fuzz targets in $build/bin (build the fuzz preset first)" >&2
  exit 2
fi
exit $status
