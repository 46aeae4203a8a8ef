# The table engine: its C API through the shared library (the DLL under Wine), and its layers
# through the static library (fault injection via the file hooks, the real sample tables).
include(${CMAKE_SOURCE_DIR}/tests/support/faultfs.cmake)
qv_unit_test(cbase_api_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_api_test.cpp LIBS cbase40 qv_schema)
qv_unit_test(cbase_index_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_index_test.cpp LIBS cbase40 qv_schema)
qv_unit_test(cbase_faults_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_faults_test.cpp LIBS cbase_static qv_schema
             cbtest_faultfs)
qv_unit_test(cbase_samples_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_samples_test.cpp LIBS cbase_static qv_schema)
qv_unit_test(cbase_hostile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_hostile_test.cpp LIBS cbase40 qv_schema)
qv_unit_test(cbase_fields_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_fields_test.cpp LIBS cbase40 qv_schema)
qv_unit_test(cbase_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_file_test.cpp LIBS cbase_static qv_schema)
qv_unit_test(cbase_check_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_check_test.cpp LIBS cbase_static qv_schema)
qv_unit_test(cbase_crash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_crash_test.cpp
             LIBS cbase_static qv_schema cbtest_faultfs)
# The index replaced whole, under the fault file system's crashes and power cuts.
qv_unit_test(cbase_replace_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_replace_test.cpp
             LIBS cbase_static qv_schema cbtest_faultfs)
# The in-memory file system itself: its durability model against a plain one, its counts and cap.
qv_unit_test(faultfs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/faultfs_test.cpp LIBS cbtest_faultfs)
if(NOT WIN32)
  qv_unit_test(cbase_kill_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_kill_test.cpp LIBS cbase40 qv_schema)
endif()
# Several processes on one table: the suite starts copies of itself (child_process_*.cpp).
if(WIN32)
  set(QV_CHILD_PROCESS ${CMAKE_CURRENT_LIST_DIR}/child_process_win.cpp)
else()
  set(QV_CHILD_PROCESS ${CMAKE_CURRENT_LIST_DIR}/child_process_posix.cpp)
endif()
qv_unit_test(cbase_share_test OWN_MAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_share_test.cpp ${QV_CHILD_PROCESS}
             LIBS cbase40 qv_schema)
qv_unit_test(cbase_calls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_calls_test.cpp
             LIBS cbase_static qv_schema cbtest_faultfs)
# Tables in folders of any name, through the shared library (the DLL under Wine).
qv_unit_test(cbase_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_paths_test.cpp LIBS cbase40 qv_schema)
# The order of the locks: every pair of lock-taking calls and a mixed run, in processes.
qv_unit_test(cbase_lockorder_test OWN_MAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_lockorder_test.cpp
             ${QV_CHILD_PROCESS} LIBS cbase40 qv_schema)
# Reads through a shared view of the file, and each case read through the hooks instead.
qv_unit_test(cbase_map_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cbase_map_test.cpp LIBS cbase_static qv_schema
             cbtest_faultfs)
# The suites of shared handles, processes, kills, crashes and power cuts, and the views' own,
# once more with views turned off (CBASE_MAP=0): every read then goes through the file
# functions, as it does for a table on a network share.
foreach(suite cbase_share_test cbase_lockorder_test cbase_kill_test cbase_crash_test cbase_map_test)
  if(TARGET ${suite})
    add_test(NAME ${suite}_unmapped COMMAND ${suite})
    set_tests_properties(${suite}_unmapped PROPERTIES ENVIRONMENT CBASE_MAP=0 LABELS unit)
  endif()
endforeach()
# And with views forced on (CBASE_MAP=1): the views' suite, and the suites of processes whose
# cuts another process's view refuses.
foreach(suite cbase_map_test cbase_share_test cbase_lockorder_test cbase_api_test)
  add_test(NAME ${suite}_mapped COMMAND ${suite})
  set_tests_properties(${suite}_mapped PROPERTIES ENVIRONMENT CBASE_MAP=1 LABELS unit)
endforeach()
