#!/usr/bin/env bash
# The start-up benchmark: under Wine on a virtual display, the program on the shipped catalogue
# against an empty five-page sheet, against that sheet with the Conversion page's controls and
# against that sheet with the first screen's lists (bench/startup/), from process start until
# the sheet is visible and idle; then the sizes of what ships (the program, its DLL, the
# installer).
#
#   scripts/bench-startup.sh [ROUNDS]
#
# make bench runs it after the engine's benchmarks (scripts/run-bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
rounds=${1:-20}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scripts/setup-deps.sh

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target catalogue_tables cbtool >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target quorvel cbase40 help_chm quorvel_setup minimal_sheet startup_bench >/dev/null
scripts/wine-prefix.sh build/win32/wineprefix

work=build/win32/startup-bench
rm -rf "$work" && mkdir -p "$work/quorvel" "$work/minimal"
cp build/win32/setup/quorvel/* "$work/quorvel/"
cp build/win32/bin/minimal_sheet.exe "$work/minimal/"
# The first screen's list items for the yardstick, from the shipped tables as the program lists
# them: every live category, and every live unit that is not hidden, beside its category's name;
# each name at the NAME fields' full width, in the tables' code page (cbtool dump gives the live
# records with trailing blanks cut).
python3 - build/native/bin/cbtool "$work/quorvel" "$work/minimal/lists.txt" <<'PY'
import csv, io, subprocess, sys
tool, folder, out = sys.argv[1:]
width = 29
def dump(table):
    text = subprocess.run([tool, "dump", folder + "/" + table], check=True, capture_output=True).stdout
    return list(csv.DictReader(io.StringIO(text.decode("latin-1"), newline="")))
categories = {c["ID"]: c["NAME"].ljust(width) for c in dump("CATEGORY.DBF")}
lines = list(categories.values())
lines += [categories[u["CATID"]] + "\t" + u["NAME"].ljust(width)
          for u in dump("UNIT.DBF") if "Y" not in u["HIDE"] and u["CATID"] in categories]
open(out, "wb").write("".join(line + "\n" for line in lines).encode("latin-1"))
print("first screen's lists: %d categories, %d units in all" % (len(categories), len(lines) - len(categories)))
PY
WINEPREFIX=$PWD/build/win32/wineprefix tests/gui/run-scenario.sh "$work/artefacts" \
  build/win32/bin/startup_bench.exe "$PWD/$work/quorvel" "$PWD/$work/minimal/minimal_sheet.exe" "$rounds" \
  2> >(grep -v -E '^[0-9a-f]{4}:(fixme|err|warn|trace):' >&2)

size() { printf '%-34s %9d bytes\n' "$1" "$(stat -c %s "$2")"; }
echo
echo "sizes"
size "quorvel.exe" build/win32/bin/quorvel.exe
size "cbase40.dll" build/win32/bin/cbase40.dll
size "quorvel.chm" build/win32/help/quorvel.chm
size "$(basename build/win32/setup/*-setup.exe) (installer)" build/win32/setup/*-setup.exe
