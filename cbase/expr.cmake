# Key and FOR expressions of index tags, as a static library that the engine (the cbase40 DLL),
# the tests, the fuzz targets and the benchmarks link. Position-independent so that it can go
# into a shared library.
#
#   include(${CMAKE_SOURCE_DIR}/cbase/expr.cmake)   # defines the target cbase_expr once
if(NOT TARGET cbase_expr)
  add_library(cbase_expr STATIC ${CMAKE_CURRENT_LIST_DIR}/expr.cpp)
  set_target_properties(cbase_expr PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(cbase_expr PUBLIC ${CMAKE_BINARY_DIR}/inc/cbase)
endif()
