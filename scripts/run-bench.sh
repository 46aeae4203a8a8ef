#!/usr/bin/env bash
# Runs the benchmarks of a bench build and prints the figures, then the ratio of each pair of
# cases (the engine's time over SQLite's for the same work; below 1 means the engine is faster);
# then the program's start-up benchmark under Wine (scripts/bench-startup.sh; QV_BENCH_STARTUP=0
# leaves it out).
#
#   scripts/run-bench.sh BUILD_DIR [extra Google Benchmark options]
set -euo pipefail
build=${1:?usage: run-bench.sh BUILD_DIR}
shift
bin="$build/bin/bench_tables"
if [ ! -x "$bin" ]; then
  echo "run-bench.sh: $bin is missing (build the bench preset first)" >&2
  exit 2
fi
json="$build/bench.json"
"$bin" --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
for r in runs:
    if r.get("run_type", "iteration") != "iteration" or r.get("error_occurred"):
        continue
    engine, _, case = r["name"].partition("_")
    times.setdefault(case, {})[engine] = (r["real_time"], r["time_unit"])
print("\n%-28s %14s %14s %8s" % ("case", "cbase", "sqlite", "ratio"))
for case, t in times.items():
    if "Cbase" in t and "Sqlite" in t:
        (c, cu), (s, su) = t["Cbase"], t["Sqlite"]
        print("%-28s %11.2f %-2s %11.2f %-2s %8.2f" % (case, c, cu, s, su, c / s if s else float("nan")))
PY

if [ "${QV_BENCH_STARTUP:-1}" != 0 ]; then
  echo
  "$(dirname "$0")/bench-startup.sh"
fi
