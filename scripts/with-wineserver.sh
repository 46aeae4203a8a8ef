#!/usr/bin/env bash
# Runs a command (ctest) with a persistent wineserver for the prefix. Wine's helper processes
# would otherwise inherit ctest's output pipe and make every test wait for them.
set -uo pipefail
: "${WINEPREFIX:?}"
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
"$@"
rc=$?
wineserver -k </dev/null >/dev/null 2>&1
exit $rc
