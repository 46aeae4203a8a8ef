# The framework's command tables and their dispatch, without windows (under Wine there is no
# display for unit tests; the dialogs themselves are driven end to end in tests/gui).
if(WIN32)
  qv_unit_test(ui_command_test SOURCES ui_command_test.cpp LIBS qv_ui)
endif()

# The text typed into a list and the item it finds: portable, so native as well as under Wine.
qv_unit_test(ui_typeahead_test SOURCES ui_typeahead_test.cpp LIBS qv_typeahead)

# The breaking of a message's long words: portable, so native as well as under Wine.
qv_unit_test(ui_wraptext_test SOURCES ui_wraptext_test.cpp LIBS qv_wraptext)

# CWnd's dialog items: the handles it keeps and when it looks again. Controls need a display:
# the test runs as the GUI scenarios do, each case on a display and prefix of its own.
if(WIN32)
  qv_unit_test(ui_wnd_test DISPLAY SOURCES ui_wnd_test.cpp LIBS qv_ui)
endif()
