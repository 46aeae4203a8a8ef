#!/usr/bin/env bash
# Runs the benchmarks of a bench build and prints the figures, then a summary: for each of the
# engine's rows (in the write cases both its fsyncOnFlush 1 and CB_FSYNC_ORDERED, which the
# program uses; in the walk both d4skip_cached, which the program uses, and d4skip), its time
# over the best durable peer's that shares and over the in-process floor's (below 1 means
# faster); then every side of each case with what it promises; then the program's start-up
# benchmark under Wine (scripts/bench-startup.sh; QV_BENCH_STARTUP=0 leaves it out), and the
# Conversion page's activation and category change on large catalogues in the program under Wine
# (tests/gui/conversion_bench.cpp; QV_BENCH_CONVERSION=0 leaves it out).
# QV_BENCH_FSYNC sets the fsyncOnFlush of the engine's plain rows (1 when unset).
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
# Each label reads "KIND; SHARING; what" (bench/bench_peers.h): the best peer of a row is the
# fastest side that is not the engine's whose KIND is durable and whose SHARING is shared, as the
# engine's always is; an exclusive or private side is never picked.
python3 - "$json" <<'PY'
import json, re, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
to_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
names = {"SqliteDefault": "sq-default", "SqliteCacheMmap": "sq-cache", "SqliteExclusive": "sq-excl",
         "SqliteWalNormal": "sq-walnormal", "SqliteWalFull": "sq-walfull", "SqliteMemory": "sq-memory",
         "Lmdb": "lmdb", "LmdbNoSync": "lmdb-nosync", "Vector": "vector", "Map": "map",
         "Cbase": "cbase", "CbaseOrdered": "cbase-ordered", "CbaseSkip": "cbase-skip"}
floor = {"Vector", "Map"}
# With --benchmark_repetitions, the median of each benchmark's runs stands for it.
chosen = {}
for r in runs:
    kind = r.get("run_type", "iteration")
    if r.get("error_occurred") or (kind == "aggregate" and r.get("aggregate_name") != "median"):
        continue
    name = r.get("run_name", r["name"])
    if kind == "aggregate" or chosen.get(name, {}).get("run_type") != "aggregate":
        chosen[name] = r
cases = {}
for name, r in chosen.items():
    side, _, case = name.partition("_")
    case = re.sub(r"/iterations:\d+$", "", case)
    label = r.get("label", "")
    parts = label.split("; ", 2) + ["", ""]
    cases.setdefault(case, {})[side] = {"us": r["real_time"] * to_us[r["time_unit"]], "unit": r["time_unit"],
                                        "kind": parts[0], "share": parts[1], "label": label,
                                        "appends": r.get("appends")}

# An append case shows the time per append: each side counts its run's appends ("appends").
def unit_of(case, t):
    first = t.get("Cbase", next(iter(t.values())))
    return "us/append" if first["appends"] else first["unit"]

def shown(case, t, side):
    v = t[side]
    return v["us"] / v["appends"] if v["appends"] else v["us"] / to_us[unit_of(case, t)]

def num(v):
    return "-" if v is None else "%.0f" % v if v >= 100 else "%.1f" % v if v >= 10 else "%.2f" % v

# What an engine row is, from its label: its fsyncOnFlush in a write case, its step in the walk.
def engine_row(side, label):
    if "d4skip_cached" in label:
        return "d4skip_cached (program's)"
    if "d4skip:" in label:
        return "d4skip"
    m = re.search(r"fsyncOnFlush (\w+)", label)
    if m:
        return m.group(1) + " (program's)" if m.group(1) == "CB_FSYNC_ORDERED" else "fsyncOnFlush " + m.group(1)
    return ""

print("\nSummary: each engine row against the best durable peer that shares, and the floor")
fmt = "%-16s %-13s %-28s %-9s %8s  %-12s %8s %7s %8s %7s"
print(fmt % ("case", "side", "engine row", "unit", "cbase", "best peer", "peer", "/peer", "floor", "/floor"))
for case, t in cases.items():
    if "Cbase" not in t:
        continue
    unit = unit_of(case, t)
    peers = [(shown(case, t, s), s) for s, v in t.items()
             if not s.startswith("Cbase") and v["kind"] == "durable" and v["share"] == "shared"]
    best = min(peers) if peers else None
    low = min((shown(case, t, s) for s in t if s in floor), default=None)
    for side in [s for s in t if s.startswith("Cbase")]:
        c = shown(case, t, side)
        print(fmt % (case, names.get(side, side), engine_row(side, t[side]["label"]), unit, num(c),
                     names.get(best[1], best[1]) if best else "-", num(best[0]) if best else "-",
                     "%.2f" % (c / best[0]) if best else "-", num(low), "%.2f" % (c / low) if low else "-"))
print("/peer: the engine row's time over the best peer's; /floor: over the faster of vector and map"
      " (below 1: cbase is faster). Never a peer: an exclusive side (it shuts other processes out), a"
      " volatile one, the floor.")

print("\nEvery side, fastest first (KIND; SHARING from its label):")
for case, t in cases.items():
    print("  %s (%s)" % (case, unit_of(case, t)))
    for side in sorted(t, key=lambda s: shown(case, t, s)):
        v = t[side]
        count = "%d appends a run" % v["appends"] if v["appends"] else ""
        print("    %-14s %9s  %-8s %-9s %s" % (names.get(side, side), num(shown(case, t, side)), v["kind"], v["share"],
                                               count))

print("\nWhat each side makes durable and whether it shares:")
for case, t in cases.items():
    print("  %s" % case)
    by_label = {}
    for side, v in t.items():
        by_label.setdefault(v["label"] or "(no label)", []).append(names.get(side, side))
    for label, sides in by_label.items():
        print("    %-28s %s" % (", ".join(sides), label))
PY

if [ "${QV_BENCH_STARTUP:-1}" != 0 ]; then
  echo
  "$(dirname "$0")/bench-startup.sh"
fi

if [ "${QV_BENCH_CONVERSION:-1}" != 0 ]; then
  echo
  echo "the Conversion page in the program under Wine (100 categories, one of 600, 5,000 or 50,000 units)"
  root=$(cd "$(dirname "$0")/.." && pwd)
  (cd "$root" && cmake --preset win32 >/dev/null &&
    WINEPREFIX=$root/build/win32/wineprefix cmake --build --preset win32 --target bench_conversion 2>&1 |
    grep -E '^(Conversion page|[a-z].* runs )' || true)
fi
