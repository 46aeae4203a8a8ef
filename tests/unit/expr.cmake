include(${CMAKE_SOURCE_DIR}/cbase/expr.cmake)
qv_unit_test(expr_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/expr_test.cpp LIBS cbase_expr)
