#!/usr/bin/env bash
# Assembles the folder a user runs, dist/quorvel/: quorvel.exe and cbase40.dll from the win32
# build, the catalogue tables that the native cbtool makes from data/catalogue.csv, PREFIXES.TXT
# from data/, and the HTML help quorvel.htm (data/quorvel.htm with the table of the shipped
# categories) and the compiled help quorvel.chm that the build makes from it. The folder is
# made anew each time, so it never carries a settings file from an earlier run. With
# --packages it is also packed for users: dist/quorvel-<version>-win32.zip (the folder, which
# runs wherever it is unpacked, with the settings file data/QUORVEL.INI: the first conversion
# a fresh install shows, to which the program adds its folder on its first start; it is UTF-16
# with its byte-order mark, as the installer writes it, so that the profile functions keep a
# folder of any name whole) and the installer dist/quorvel-<version>-setup.exe
# (scripts/make-installer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
packages=0
[ "${1:-}" = "--packages" ] && packages=1
version=$(scripts/project-version.sh)

fail() { echo "assemble-dist: $*" >&2; exit 1; }

for f in data/catalogue.csv data/PREFIXES.TXT data/quorvel.htm data/QUORVEL.INI; do
  [ -f "$f" ] || fail "$f is missing; the folder cannot be assembled without it"
done
# A settings file in the code page would turn a folder's letters outside it into '?'.
[ "$(head -c 2 data/QUORVEL.INI | od -An -tx1 | tr -d ' \n')" = fffe ] ||
  fail "data/QUORVEL.INI is not UTF-16 with its byte-order mark"

cmake --preset native >/dev/null
if ! cmake --build --preset native --target help | grep '\bcatalogue_tables\b' >/dev/null; then
  fail "the native build has no catalogue_tables target (it needs cbtool), so the tables cannot be made"
fi
cmake --build --preset native -j "$jobs" --target catalogue_tables
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target quorvel cbase40 cbtool help_htm help_chm

tables=build/native/catalogue
files=(build/win32/bin/quorvel.exe build/win32/bin/cbase40.dll build/win32/bin/cbtool.exe
       "$tables/CATEGORY.DBF" "$tables/CATEGORY.CDX" "$tables/UNIT.DBF" "$tables/UNIT.CDX"
       data/PREFIXES.TXT build/win32/help/quorvel.htm build/win32/help/quorvel.chm)
for f in "${files[@]}"; do
  [ -f "$f" ] || fail "$f was not built"
done

# Built beside the old folder under a name of its own and swapped in at the end: a run that
# stops halfway leaves the previous folder (or none) and a stray dist/.quorvel.* folder; two runs
# at once do not share their staging folder.
mkdir -p dist
rm -rf dist/.quorvel.*.stale
staging=$(mktemp -d dist/.quorvel.XXXXXX)
trap 'mv "$staging" "$staging.stale" 2>/dev/null || true' ERR
cp "${files[@]}" "$staging/"
chmod 755 "$staging"
rm -rf dist/quorvel
mv -T "$staging" dist/quorvel
echo "assemble-dist: dist/quorvel/ holds $(ls dist/quorvel | tr '\n' ' ')"

if [ $packages = 1 ]; then
  zipname=quorvel-$version-win32.zip
  packed=$(mktemp -u dist/.quorvel.XXXXXX.zip)
  (cd dist && zip -q -r -X "${packed#dist/}" quorvel)
  # The settings go into the zip only: the folder itself, which the installer packs, stays
  # without them, and the installer writes its own.
  settings=$(mktemp -d dist/.quorvel.XXXXXX)
  mkdir "$settings/quorvel"
  cp data/QUORVEL.INI "$settings/quorvel/"
  (cd "$settings" && zip -q -X "../${packed#dist/}" quorvel/QUORVEL.INI)
  rm -rf "$settings"
  mv "$packed" "dist/$zipname"
  echo "assemble-dist: dist/$zipname"
  scripts/make-installer.sh dist/quorvel "dist/quorvel-$version-setup.exe"
  echo "assemble-dist: dist/quorvel-$version-setup.exe"
fi
