#!/usr/bin/env bash
# Runs the benchmarks of a bench build and prints the figures, then for each case the engine's
# time over the best durable peer's and over the in-process floor's (below 1 means faster);
# then the program's start-up benchmark under Wine (scripts/bench-startup.sh; QV_BENCH_STARTUP=0
# leaves it out). QV_BENCH_FSYNC=2 runs the engine's cases with its writes ordered against power
# cuts (fsyncOnFlush CB_FSYNC_ORDERED), as the program and cbtool open their tables.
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
# The summary: per case the engine's time, each peer's, and the engine's ratio to the best durable
# peer (a side whose label starts "durable:", the data in a file that survives the process, and
# each write made durable) and to the in-process floor (the sorted vector or the map, the
# faster); then, per case, what each side makes durable, from the benchmarks' labels.
python3 - "$json" <<'PY'
import json, re, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
to_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
peers = [("SqliteDefault", "sq-default"), ("SqliteCacheMmap", "sq-cache"), ("SqliteExclusive", "sq-excl"),
         ("SqliteWalFull", "sq-walfull"), ("SqliteMemory", "sq-memory"), ("Lmdb", "lmdb"),
         ("Vector", "vector"), ("Map", "map")]
floor = {"Vector", "Map"}
names = dict(peers, Cbase="cbase")
cases = {}
# With --benchmark_repetitions, the median of each benchmark's runs stands for it.
chosen = {}
for r in runs:
    kind = r.get("run_type", "iteration")
    if r.get("error_occurred") or (kind == "aggregate" and r.get("aggregate_name") != "median"):
        continue
    name = r.get("run_name", r["name"])
    if kind == "aggregate" or chosen.get(name, {}).get("run_type") != "aggregate":
        chosen[name] = r
for name, r in chosen.items():
    side, _, case = name.partition("_")
    case = re.sub(r"/iterations:\d+$", "", case)
    cases.setdefault(case, {})[side] = (r["real_time"] * to_us[r["time_unit"]], r["time_unit"], r.get("label", ""))

def num(v):
    return "-" if v is None else "%.0f" % v if v >= 100 else "%.1f" % v if v >= 10 else "%.2f" % v

head = ["case", "unit", "cbase"] + [p[1] for p in peers] + ["best durable", "/durable", "/floor"]
print("\n%-20s %-4s" % tuple(head[:2]) + "".join(" %10s" % h for h in head[2:-3]) + " %-12s %8s %8s" % tuple(head[-3:]))
for case, t in cases.items():
    if "Cbase" not in t:
        continue
    unit = t["Cbase"][1]
    shown = lambda side: t[side][0] / to_us[unit] if side in t else None
    durable = [(v[0], s) for s, v in t.items() if s != "Cbase" and v[2].startswith("durable:")]
    best = min(durable) if durable else None
    low = min((v[0] for s, v in t.items() if s in floor), default=None)
    c = t["Cbase"][0]
    ratio = lambda ref: "%.2f" % (c / ref) if ref else "-"
    print("%-20s %-4s" % (case, unit) + "".join(" %10s" % num(shown(s)) for s in ["Cbase"] + [p[0] for p in peers]) +
          " %-12s %8s %8s" % (names.get(best[1], best[1]) if best else "-", ratio(best[0] if best else None), ratio(low)))

print("/durable: cbase's time over the best durable peer's; /floor: over the faster of vector and map"
      " (below 1: cbase is faster)")

print("\nWhat each side makes durable:")
for case, t in cases.items():
    print("  %s" % case)
    by_label = {}
    for side, v in t.items():
        by_label.setdefault(v[2] or "(no label)", []).append(names.get(side, side))
    for label, sides in by_label.items():
        print("    %-40s %s" % (", ".join(sides), label))
PY

if [ "${QV_BENCH_STARTUP:-1}" != 0 ]; then
  echo
  "$(dirname "$0")/bench-startup.sh"
fi
