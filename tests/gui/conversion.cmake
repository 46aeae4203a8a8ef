# The Conversion page's scenarios, and the benchmark of its activation (a program, not a test).
# Included by CMakeLists.txt inside its `if(TARGET quorvel)`, so QV_GUI_NEEDS is set.
qv_gui_suite(gui_conversion_tests
  SOURCES conversion_calc_test.cpp conversion_memory_test.cpp conversion_tables_test.cpp conversion_scale_test.cpp
          conversion_keys_test.cpp conversion_order_test.cpp conversion_everyunit_test.cpp
          conversion_decimal_test.cpp conversion_inputs_test.cpp
          conversion_tables.cpp
  DEPENDS ${QV_GUI_NEEDS})
# The scenarios write tables of their own through the engine, and check the pages' list fill.
target_link_libraries(gui_conversion_tests PRIVATE cbase40 qv_ui)

# quorvel_timed.exe: the program with the page's activation timing compiled in (filltiming.h).
add_executable(quorvel_timed WIN32 EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/res/quorvel.rc)
target_link_libraries(quorvel_timed PRIVATE qv_winmain qv_app qv_info qv_conversion_timed qv_manager qv_ui qv_catalogue qv_appcore)
add_executable(conversion_bench EXCLUDE_FROM_ALL conversion_bench.cpp conversion_tables.cpp)
target_link_libraries(conversion_bench PRIVATE qvgui cbase40)
target_link_options(conversion_bench PRIVATE -mconsole)
target_compile_definitions(conversion_bench PRIVATE QV_TIMED_EXE="$<TARGET_FILE:quorvel_timed>")
add_dependencies(conversion_bench quorvel_timed)
# WINEPREFIX=build/win32/wineprefix cmake --build --preset win32 --target bench_conversion
add_custom_target(bench_conversion
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-scenario.sh ${QV_GUI_ARTEFACTS} $<TARGET_FILE:conversion_bench>
  DEPENDS conversion_bench
  USES_TERMINAL)
