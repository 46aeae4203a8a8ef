# cbtool.exe convert beside the real program (cbtool_convert_test.cpp).
if(NOT TARGET quorvel OR NOT TARGET cbtool)
  return()
endif()
qv_gui_suite(gui_cbtool_tests SOURCES cbtool_convert_test.cpp DEPENDS ${QV_GUI_NEEDS} cbtool)
