# Entry points. `make test` is what CI runs: it installs what is missing, builds both flavours
# and runs every suite.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export LANG := C.UTF-8
export LC_ALL := C.UTF-8
WINEPREFIX_DIR := $(CURDIR)/build/win32/wineprefix

.PHONY: deps native win32 clang clang-win32 format check-includes prefix test test-native test-win32 crashtest bench \
        fuzz clean screenshot screenshot-docs run dist

deps:
	@scripts/setup-deps.sh

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

# The installer that the Windows tests run carries the shipped tables, which the native cbtool
# makes.
win32: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target catalogue_tables
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

# The native tree built with clang as well, warnings as errors (QV_WERROR is on by default): the
# portable code, cbtool and the native tests. No *_win.cpp file is in it.
clang: deps
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)

# The Windows tree built with clang for mingw-w64 i686, warnings as errors: every *_win.cpp, the
# program, the DLL, cbtool.exe, traceview and the Windows test programs, compiled and linked, with
# the programs that only the benchmarks build (CLANG_WIN32_EXTRA). They are not run: clang and the
# gcc-built C++ runtime pass empty classes differently on i686 (cmake/clang-mingw-i686.cmake). Like
# win32 it takes the shipped tables, for its installer, from the native build.
CLANG_WIN32_EXTRA := minimal_sheet startup_bench quorvel_timed conversion_bench
clang-win32: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target catalogue_tables
	cmake --preset win32-clang >/dev/null
	cmake --build --preset win32-clang -j $(JOBS) --target all $(CLANG_WIN32_EXTRA)

# Every C and C++ file follows .clang-format; scripts/check-format.sh --fix rewrites them.
format: deps
	@scripts/check-format.sh

# No include through "../", and outside the engine, its tests, fuzzers and benchmarks no engine
# header but cbase/cbase.h.
check-includes:
	@scripts/check-includes.sh

prefix: deps
	@scripts/wine-prefix.sh $(WINEPREFIX_DIR)

test-native: native
	ctest --preset native -j $(JOBS)

test-win32: win32 prefix
	WINEPREFIX=$(WINEPREFIX_DIR) scripts/with-wineserver.sh ctest --preset win32 -j $(JOBS)

test: format check-includes test-native test-win32 clang clang-win32

# The crash, torn-write, power-cut and failing-call loops at full length: longer scripts and
# every torn-write length (make test runs a shorter set).
crashtest: native
	CBASE_CRASHTEST=full ctest --preset native -R '^CbaseCrash\.' --output-on-failure

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	@scripts/run-bench.sh build/bench

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzz.sh build/fuzz $(or $(FUZZ_SECONDS),120) $(or $(FUZZ_WORKERS),1)

# The folder a user runs, dist/quorvel/, its zip and the installer.
dist: deps
	@scripts/assemble-dist.sh --packages

# Assembles dist/quorvel/ and starts the program there under Wine.
run: deps prefix
	@scripts/assemble-dist.sh
	@if [ -z "$${DISPLAY:-}" ]; then \
	  echo "make run: there is no display (DISPLAY is not set), so the program cannot be shown here."; \
	  echo "make run: 'make screenshot' runs it on a virtual display and saves a picture of each page in build/screenshots/."; \
	else \
	  WINEPREFIX=$(WINEPREFIX_DIR) WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
	    wine dist/quorvel/quorvel.exe; \
	fi

# Pictures of the five pages on a virtual display, in build/screenshots/; nothing tracked changes.
screenshot: deps
	@scripts/screenshot.sh

# The same, and the Conversion page's picture replaces the README's, docs/conversion-page.png.
screenshot-docs: deps
	@scripts/screenshot.sh --docs

clean:
	rm -rf build dist
