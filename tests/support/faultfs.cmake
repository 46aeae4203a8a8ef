# The in-memory, fault-injecting file system (faultfs.h) as a static library, for the engine's
# fault, crash and call-count tests and for the fuzz targets. The fuzz build has no tests, so
# each includes this file, which defines the target once.
#
#   include(${CMAKE_SOURCE_DIR}/tests/support/faultfs.cmake)   # defines cbtest_faultfs
if(NOT TARGET cbtest_faultfs)
  add_library(cbtest_faultfs STATIC ${CMAKE_CURRENT_LIST_DIR}/faultfs.cpp)
  # "tests/support/faultfs.h" for its users, and the engine's file hooks (cbase/file.h), whose
  # codes and table it implements; it calls nothing of the engine.
  target_include_directories(cbtest_faultfs PUBLIC ${CMAKE_BINARY_DIR}/inc/tests ${CMAKE_BINARY_DIR}/inc/cbase)
endif()
