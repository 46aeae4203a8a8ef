# The installer end to end under Wine: install, use, upgrade, uninstall (install_test.cpp).
# The installer is the build's own (quorvel_setup, data/CMakeLists.txt), which needs makensis.
if(NOT TARGET quorvel)
  return()
endif()
if(NOT TARGET quorvel_setup)
  add_test(NAME gui.Installer.NeedsMakensis
           COMMAND ${CMAKE_COMMAND} -E echo "makensis is missing (Debian package nsis): no installer to test")
  set_tests_properties(gui.Installer.NeedsMakensis PROPERTIES WILL_FAIL OFF LABELS gui
                       PASS_REGULAR_EXPRESSION "^$")
  return()
endif()
find_program(QV_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
qv_gui_suite(gui_install_tests
  SOURCES install_test.cpp install_folders_test.cpp install_keep_test.cpp install_pages_test.cpp installer.cpp
          manager_pages.cpp
          conversion_tables.cpp
  DEPENDS ${QV_GUI_NEEDS} quorvel_setup
  DEFINES QV_SETUP_EXE="${QV_SETUP_EXE}" QV_DBF_PYTHON="${QV_SYSTEM_PYTHON3}"
          QV_READBACK_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_readback.py"
          QV_SCALE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/manager_scalefields.py"
          QV_ZIP_SETTINGS="${CMAKE_SOURCE_DIR}/data/QUORVEL.INI")
target_link_libraries(gui_install_tests PRIVATE cbase40 shell32 ole32 uuid advapi32)
