#!/usr/bin/env bash
# Pictures of the program's five pages, taken on a virtual display:
# build/screenshots/1-conversion.png ... 5-about.png, each the main window on that page, as a
# fresh install shows it. The Conversion page's picture is also kept for the README, in
# docs/conversion-page.png.
# The program runs from a fresh copy of the assembled folder (dist/quorvel/), so the folder
# itself gets no settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scripts/setup-deps.sh

scripts/assemble-dist.sh
folder=$PWD/dist/quorvel

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target quorvel_shots
scripts/wine-prefix.sh build/win32/wineprefix

out=$PWD/build/screenshots
rm -rf "$out" && mkdir -p "$out"
WINEPREFIX=$PWD/build/win32/wineprefix \
  tests/gui/run-scenario.sh "$out" build/win32/bin/quorvel_shots.exe "$folder"
mkdir -p docs
cp "$out/1-conversion.png" docs/conversion-page.png
echo "screenshot: pictures of the five pages in build/screenshots/; the Conversion page in docs/conversion-page.png"
