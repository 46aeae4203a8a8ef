# The Conversion page's scenarios.
# Included by CMakeLists.txt inside its `if(TARGET quorvel)`, so QV_GUI_NEEDS is set.
qv_gui_suite(gui_conversion_tests
  SOURCES conversion_calc_test.cpp conversion_memory_test.cpp conversion_tables_test.cpp conversion_tables.cpp
  DEPENDS ${QV_GUI_NEEDS})
# The scenarios write tables of their own through the engine.
target_link_libraries(gui_conversion_tests PRIVATE cbase40)
