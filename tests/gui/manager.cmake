# The Category Manager and Unit Manager scenarios. Their read-back runs cbtool check and
# python3-dbf, which belongs to the system's python3 (a python3 found first on PATH may lack it).
if(NOT TARGET quorvel)
  return()
endif()
find_program(QV_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(QV_MANAGER_NEEDS ${QV_GUI_NEEDS})
if(TARGET cbtool)
  list(APPEND QV_MANAGER_NEEDS cbtool)
endif()
qv_gui_suite(gui_manager_tests
  SOURCES manager_pages.cpp manager_category_test.cpp manager_unit_test.cpp manager_fault_test.cpp
          manager_limits_test.cpp manager_templates_test.cpp manager_cross_test.cpp manager_scale_test.cpp
          manager_keys_test.cpp manager_shared_test.cpp manager_damage_test.cpp manager_outside_test.cpp
          manager_texts_test.cpp manager_line_test.cpp manager_evidence_test.cpp
          conversion_tables.cpp
  DEPENDS ${QV_MANAGER_NEEDS}
  DEFINES QV_DBF_PYTHON="${QV_SYSTEM_PYTHON3}" QV_READBACK_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_readback.py"
          QV_SCALE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_scalefields.py"
          QV_RESTRUCTURE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_restructure.py")
# AppendRecord and WriteCatalogue (conversion_tables.h) write tables through the engine.
target_link_libraries(gui_manager_tests PRIVATE cbase40)
