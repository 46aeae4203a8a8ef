#!/usr/bin/env bash
# Prints the program's version, the one place it is written: the project's version in the root
# CMakeLists.txt (project(quorvel VERSION x.y ...)). The build makes the resource script's
# version fields from the same value; the scripts that name the packages ask this one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "project-version: no project version in CMakeLists.txt" >&2; exit 1; }
echo "$version"
