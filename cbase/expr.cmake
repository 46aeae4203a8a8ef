# Key and FOR expressions of index tags, as a static library that the engine (the cbase40 DLL),
# the tests, the fuzz targets and the benchmarks link. Position-independent so that it can go
# into a shared library. It also carries the floor the expressions stand on and the rest of the
# engine shares (keys.cpp: key encodings and the calendar; field.cpp: how each field type is
# stored), so that whoever links the expressions links that once, the fuzz build's instrumented
# copy included.
#
#   include(${CMAKE_SOURCE_DIR}/cbase/expr.cmake)   # defines the target cbase_expr once
if(NOT TARGET cbase_expr)
  set(cbase_expr_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(cbase_expr STATIC
    ${cbase_expr_dir}/expr_lex.cpp ${cbase_expr_dir}/expr_parse.cpp ${cbase_expr_dir}/expr_eval.cpp
    ${cbase_expr_dir}/expr_funcs.cpp ${cbase_expr_dir}/keys.cpp ${cbase_expr_dir}/field.cpp)
  set_target_properties(cbase_expr PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Of base/, the engine sees case1252.h alone (base/CMakeLists.txt).
  target_include_directories(cbase_expr PUBLIC ${CMAKE_BINARY_DIR}/inc/cbase ${QV_CASE1252_INCLUDE})
endif()
