#!/bin/sh
# Runs a Windows test binary under Wine. It refuses to run without WINEPREFIX, which would
# otherwise make Wine create a prefix in the user's home folder.
if [ -z "$WINEPREFIX" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (run the tests through 'make test')" >&2
  exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
