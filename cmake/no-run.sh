#!/bin/sh
# The test runner of the clang Windows build (cmake/clang-mingw-i686.cmake): its programs are
# built to be compiled and linked, not run, so it refuses.
echo "no-run.sh: the clang build of the Windows tree is not run: clang 14 passes an empty class by" \
     "value in no stack slot on i686 mingw, the gcc-built C++ runtime in one, so its programs can" \
     "crash where the two meet (run the tests of the win32 preset)" >&2
exit 2
