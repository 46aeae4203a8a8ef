#!/bin/sh
# Runs a Windows test binary under Wine. It refuses to run without WINEPREFIX, which would
# otherwise make Wine create a prefix in the user's home folder.
#
# A program's own crash under Wine ends with a Windows exit code. Wine's own loader, though,
# now and then dies of a segmentation fault while a loaded machine starts many Wine processes at
# once (about one test binary in a thousand in a full parallel run, never the same one, never
# when run alone). That death is the signal itself (exit status 139), not the test: such a run is
# started once more, and said so on stderr.
if [ -z "$WINEPREFIX" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (run the tests through 'make test')" >&2
  exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
wine "$@"
rc=$?
if [ $rc -eq 139 ]; then
  echo "wine-run.sh: Wine itself died of a segmentation fault; running $1 once more" >&2
  wine "$@"
  rc=$?
fi
exit $rc
