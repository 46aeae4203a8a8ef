#!/usr/bin/env bash
# The start-up benchmark: under Wine on a virtual display, the program on the shipped catalogue
# against an empty five-page sheet and against that sheet with the Conversion page's controls
# (bench/startup/), from process start until the sheet is visible and idle; then the sizes of
# what ships (the program, its DLL, the installer).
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
cmake --build --preset native -j "$jobs" --target catalogue_tables >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target quorvel cbase40 help_chm quorvel_setup minimal_sheet startup_bench >/dev/null
scripts/wine-prefix.sh build/win32/wineprefix

work=build/win32/startup-bench
rm -rf "$work" && mkdir -p "$work/quorvel" "$work/minimal"
cp build/win32/setup/quorvel/* "$work/quorvel/"
cp build/win32/bin/minimal_sheet.exe "$work/minimal/"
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
