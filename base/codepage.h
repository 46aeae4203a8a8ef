// Windows-1252, the code page of the catalogue's texts: the byte of the code page that stands for
// a character the system gives as UTF-16 (a typed character, for one). Portable.
#ifndef BASE_CODEPAGE_H
#define BASE_CODEPAGE_H

// True and *byte set when the UTF-16 code unit is a character of Windows-1252: U+0000 to U+007F
// and U+00A0 to U+00FF are the bytes of the same number, the 27 characters that the code page
// puts at 0x80 to 0x9F (the euro sign at 0x80, "oe" at 0x9C ...) are their bytes, and the five
// bytes it leaves without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of their own numbers, as the system's conversion has them. False for every other
// unit, surrogates included: the code page has no byte for it, and *byte is left unchanged.
bool Cp1252FromUtf16(unsigned int unit, unsigned char* byte);

// The UTF-16 code unit of a Windows-1252 byte, the other way round: a byte without a character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) gives the control character of its own number.
unsigned int Utf16FromCp1252(unsigned char byte);

#endif
