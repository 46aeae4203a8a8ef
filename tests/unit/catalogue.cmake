# The catalogue layer: amount and key text, the unit scales and how a unit reads, natively and under msvcrt; the table wrappers and
# NextId against tables the engine creates.
qv_unit_test(catalogue_text_test SOURCES catalogue_text_test.cpp catalogue_scale_test.cpp catalogue_unitread_test.cpp
             catalogue_everyunit_test.cpp
             LIBS qv_text)
if(TARGET qv_catalogue)
  qv_unit_test(catalogue_tables_test SOURCES catalogue_tables_test.cpp catalogue_walk_test.cpp
               catalogue_integrity_test.cpp catalogue_listed_test.cpp
               LIBS qv_catalogue)
endif()
