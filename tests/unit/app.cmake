# The application shell: path helpers and the setting-name split everywhere; the settings store
# and the trace channel against the real Win32 functions under Wine.
qv_unit_test(app_paths_test SOURCES app_paths_test.cpp LIBS qv_apppaths)
if(WIN32)
  qv_unit_test(app_settings_test SOURCES app_settings_test.cpp LIBS qv_appcore)
endif()
# The catalogue service over a teller that records what it is told, on tables the engine creates.
if(TARGET qv_service)
  qv_unit_test(app_service_test SOURCES app_service_test.cpp LIBS qv_service)
  # Once more with views turned off (CBASE_MAP=0), as for tables on a network share: the damage
  # another program writes while the tables are open is then read through the file functions.
  add_test(NAME app_service_test_unmapped COMMAND app_service_test)
  set_tests_properties(app_service_test_unmapped PROPERTIES ENVIRONMENT CBASE_MAP=0 LABELS unit)
endif()
