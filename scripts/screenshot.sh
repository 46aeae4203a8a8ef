#!/usr/bin/env bash
# Pictures of the program's five pages, taken on a virtual display:
# build/screenshots/1-conversion.png ... 5-about.png, each the main window on that page, as a
# fresh install shows it. With --docs the Conversion page's picture also replaces the README's,
# docs/conversion-page.png (make screenshot-docs); without it nothing outside build/ changes.
#
#   scripts/screenshot.sh [--docs]
# The program runs from a fresh copy of the assembled folder (dist/quorvel/), so the folder
# itself gets no settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
docs=0
[ "${1:-}" = "--docs" ] && docs=1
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
echo "screenshot: pictures of the five pages in build/screenshots/"
if [ $docs = 1 ]; then
  mkdir -p docs
  cp "$out/1-conversion.png" docs/conversion-page.png
  echo "screenshot: the Conversion page's picture in docs/conversion-page.png"
fi
