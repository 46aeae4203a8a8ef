# Cross build for 32-bit Windows with clang over Debian's mingw-w64: the same headers, import
# libraries and C++ runtime as cmake/mingw-i686.cmake (the -posix flavour), another compiler's
# warnings. Linked by lld (the binutils' ld warns of every type name whose section clang sizes
# differently from the gcc-built runtime).
#
# Its programs are compiled and linked, never run: clang 14 passes an empty class by value (the
# runtime's iterator tags) in no stack slot on i686 mingw, gcc in one, so where a function of the
# gcc-built runtime calls a template instance that the linker took from clang's objects, the
# stack comes back wrong (a Debug build's GoogleTest crashes before its first test). The test
# runner therefore refuses (no-run.sh).
#
# clang finds the mingw C headers and libraries under the sysroot, but not the C++ runtime: the
# folder Debian keeps it in (lib/gcc/i686-w64-mingw32/<n>-posix) is not a version number clang
# recognises. The mingw g++ names that folder; its headers are given in gcc's own order, and the
# folder is searched for the runtime's libraries and its start-up objects. The gcc target
# predefines that type_info's == is the runtime's own, out of line; clang is told the same, or
# each object that compares types would define it again beside the runtime's. The gcc target
# also keeps thread-local variables in libgcc's emulated TLS, so clang does the same: otherwise
# the runtime's own (those of std::call_once, which std::thread uses) are not found at link time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${QV_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QV_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)
set(CMAKE_SYSROOT /usr/${QV_MINGW_TRIPLE})

execute_process(COMMAND ${QV_MINGW_TRIPLE}-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE qv_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qv_rc)
if(NOT qv_rc EQUAL 0 OR NOT EXISTS "${qv_libgcc}")
  message(FATAL_ERROR "clang-mingw: ${QV_MINGW_TRIPLE}-g++-posix is missing (make deps installs g++-mingw-w64-i686)")
endif()
get_filename_component(QV_MINGW_GCC_DIR ${qv_libgcc} DIRECTORY)
set(qv_cxx_inc ${QV_MINGW_GCC_DIR}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${qv_cxx_inc} -isystem ${qv_cxx_inc}/${QV_MINGW_TRIPLE} \
-isystem ${qv_cxx_inc}/backward -D__GXX_TYPEINFO_EQUALITY_INLINE=0 -femulated-tls")
# -pthread: winpthread, which the -posix runtime's thread support (and libgcc's emulated TLS)
# calls; -static keeps it and libstdc++ out of the program's imports, as in the gcc build.
set(qv_link "-fuse-ld=lld -B${QV_MINGW_GCC_DIR} -L${QV_MINGW_GCC_DIR} -pthread -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${qv_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${qv_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${qv_link}")

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/no-run.sh)
