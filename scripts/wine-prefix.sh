#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in: booted once, window manager off, and the
# fonts-wine files copied in so dialogs get the real MS Sans Serif. Does nothing when the
# prefix is already complete.
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh PREFIX}
[ -f "$prefix/.quorvel-ready" ] && exit 0

export WINEPREFIX=$(mkdir -p "$prefix" && cd "$prefix" && pwd)
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "wine-prefix: booting $prefix"
wineboot -i </dev/null >/dev/null 2>&1 || true
wineserver -w
# Without this, every window that hides costs two seconds under Wine's window manager mode.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in $(dpkg -L fonts-wine | grep -E '\.(ttf|fon|TTF|FON)$'); do cp -f "$f" "$fonts/"; done
wineserver -w
touch "$prefix/.quorvel-ready"
