#!/usr/bin/env bash
# Runs one GUI scenario in isolation: its own copy of the booted Wine prefix, its own Xvfb
# display and its own wineserver, all gone afterwards. When the scenario fails, the screen
# and the scenario's program folders are kept in ARTEFACTS/<Suite.Test>{.png,/}; pictures the
# driver asks for go to ARTEFACTS too.
#
#   run-scenario.sh ARTEFACTS DRIVER.exe --gtest_filter=Suite.Test [args...]
#
# WINEPREFIX names the booted prefix to copy (make prefix). Listing the tests
# (--gtest_list_tests) runs in that prefix directly, without a display.
set -uo pipefail
artefacts=${1:?usage: run-scenario.sh ARTEFACTS DRIVER.exe [gtest args]}
shift
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "run-scenario.sh: WINEPREFIX must name a booted prefix (run the tests through 'make test')" >&2
  exit 2
fi
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8

quiet() { "$@" </dev/null >/dev/null 2>&1; }

name=""
for arg in "$@"; do
  case $arg in
    --gtest_list_tests)
      # Wine's helper processes must not inherit the caller's pipes: start them first.
      quiet wineserver -p5
      quiet wine cmd /c exit
      exec wine "$@" </dev/null
      ;;
    --gtest_filter=*) name=${arg#--gtest_filter=} ;;
  esac
done
name=${name:-all}

work=$(mktemp -d "${TMPDIR:-/tmp}/qvgui.XXXXXX")
xvfb=""
cleanup() {
  if [ -d "$work/prefix" ]; then
    WINEPREFIX=$work/prefix quiet wineserver -k
    WINEPREFIX=$work/prefix quiet timeout 10 wineserver -w
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

rm -rf "${artefacts:?}/$name" "$artefacts/$name.png"
cp -a "$WINEPREFIX" "$work/prefix"
rm -f "$work/prefix/wineserver"

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
  </dev/null >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "run-scenario.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi
export DISPLAY=:$(head -n1 "$work/display")
export WINEPREFIX=$work/prefix
export QV_GUI_WORKDIR=$work/run
mkdir -p "$QV_GUI_WORKDIR"

quiet wineserver -p
quiet wine cmd /c exit

# The driver asks for a screenshot (at its first failure, or when it wants one) by creating
# this file with a line "NAME[<tab>WxH+X+Y]", and waits until it is gone.
export QV_GUI_SHOT_REQUEST=$work/shot-request
shot() { # NAME [CROP]
  mkdir -p "$artefacts" &&
    if [ -n "${2:-}" ]; then
      import -window root -crop "$2" +repage "$artefacts/$1.png" 2>/dev/null
    else
      import -window root "$artefacts/$1.png" 2>/dev/null
    fi
}
(
  while :; do
    if [ -e "$QV_GUI_SHOT_REQUEST" ]; then
      IFS=$'\t' read -r shot_name shot_crop <"$QV_GUI_SHOT_REQUEST"
      shot_name=${shot_name//[^A-Za-z0-9._-]/_}
      shot "${shot_name:-shot}" "${shot_crop:-}"
      rm -f "$QV_GUI_SHOT_REQUEST"
    fi
    sleep 0.02
  done
) &
watcher=$!

# Wine's debug channels write to stderr, which every process of the scenario shares; the file
# lets the driver read what a channel printed (qvgui::WineLog) and is shown afterwards.
export QV_GUI_WINE_LOG=$work/wine-stderr.log
wine "$@" </dev/null 2>"$QV_GUI_WINE_LOG"
rc=$?
cat "$QV_GUI_WINE_LOG" >&2
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null

if [ $rc -ne 0 ]; then
  # A driver that failed without asking (it crashed) gets the screen as it is now.
  [ -e "$artefacts/$name.png" ] || shot "$name"
  [ -e "$artefacts/$name.png" ] && echo "run-scenario.sh: screenshot $artefacts/$name.png"
  cp -a "$QV_GUI_WORKDIR" "$artefacts/$name" 2>/dev/null &&
    echo "run-scenario.sh: program folders in $artefacts/$name/"
fi
exit $rc
