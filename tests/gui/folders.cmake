# Data folders of any name: the program's tables there, read back by cbtool and python3-dbf,
# which belongs to the system's python3, and the messages that name such folders.
if(NOT TARGET quorvel)
  return()
endif()
find_program(QV_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(QV_FOLDERS_NEEDS ${QV_GUI_NEEDS})
if(TARGET cbtool)
  list(APPEND QV_FOLDERS_NEEDS cbtool)
endif()
qv_gui_suite(gui_folders_tests
  SOURCES folders_test.cpp manager_pages.cpp conversion_tables.cpp
  DEPENDS ${QV_FOLDERS_NEEDS}
  DEFINES QV_DBF_PYTHON="${QV_SYSTEM_PYTHON3}" QV_READBACK_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_readback.py"
          QV_SCALE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_scalefields.py"
          QV_FOLDERS_CSV="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/basic.csv")
target_link_libraries(gui_folders_tests PRIVATE cbase40)
