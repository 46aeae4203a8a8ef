# The portable base: the number text and the string class, natively and under msvcrt.
qv_unit_test(base_text_test SOURCES base_text_test.cpp LIBS qv_base)
# The UTF-8 of paths and the reading of text that mixes it with single-byte text.
qv_unit_test(base_utf8_test SOURCES base_utf8_test.cpp LIBS qv_base)

# The Windows-1252 byte of a typed character; under Wine also against the system's conversion.
qv_unit_test(base_codepage_test SOURCES base_codepage_test.cpp LIBS qv_base)
