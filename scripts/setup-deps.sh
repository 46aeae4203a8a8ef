#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# A second run finds everything present and returns in a second or two.
set -euo pipefail

pkgs=(
  cmake make g++ clang clang-format libclang-rt-14-dev lld
  g++-mingw-w64-i686 wine wine32:i386 fonts-wine
  googletest xvfb xauth imagemagick
  libdbd-xbase-perl python3-dbf units
  liblmdb-dev
  libbenchmark-dev libsqlite3-dev zip
  fp-utils nsis
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
