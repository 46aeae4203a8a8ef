#!/usr/bin/env bash
# Builds the installer from the folder a user runs:
#
#   scripts/make-installer.sh FOLDER OUT.exe
#
# FOLDER holds quorvel.exe, cbase40.dll, cbtool.exe, the four table files, PREFIXES.TXT and the help files
# (dist/quorvel/ or the build's staging folder); the script is res/quorvel.nsi. The version is
# the project's (scripts/project-version.sh), and the publisher the one the root CMakeLists.txt
# gives the version resources (QV_COMPANY_NAME).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:?usage: make-installer.sh FOLDER OUT.exe}
out=${2:?usage: make-installer.sh FOLDER OUT.exe}

fail() { echo "make-installer: $*" >&2; exit 1; }
command -v makensis >/dev/null || fail "makensis is missing (Debian package nsis; scripts/setup-deps.sh installs it)"
version=$("$root/scripts/project-version.sh")
publisher=$(sed -n 's/^set(QV_COMPANY_NAME "\([^"]*\)")$/\1/p' "$root/CMakeLists.txt")
[ -n "$publisher" ] || fail "no QV_COMPANY_NAME in CMakeLists.txt"
for f in quorvel.exe cbase40.dll cbtool.exe CATEGORY.DBF CATEGORY.CDX UNIT.DBF UNIT.CDX PREFIXES.TXT quorvel.chm quorvel.htm; do
  [ -f "$folder/$f" ] || fail "$folder/$f is missing"
done

folder=$(cd "$folder" && pwd)
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# Written under another name and moved into place, so a failed run leaves no half installer.
partial="$out.partial"
rm -f "$partial"
if ! log=$(makensis -V2 -NOCD -DSOURCE="$folder" -DOUTFILE="$partial" -DVERSION="$version" -DPUBLISHER="$publisher" \
             "$root/res/quorvel.nsi" 2>&1); then
  rm -f "$partial"
  fail "makensis failed:"$'\n'"$log"
fi
mv -f "$partial" "$out"
