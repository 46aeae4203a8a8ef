# The portable base: the number text and the string class, natively and under msvcrt.
qv_unit_test(base_text_test SOURCES base_text_test.cpp LIBS qv_base)
