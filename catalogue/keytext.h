// Key text and field text: the routines that every lookup by ID and every list uses.
// Portable: no platform header.
#ifndef CATALOGUE_KEYTEXT_H
#define CATALOGUE_KEYTEXT_H

#include <string>

// Left-pads the decimal text in place with '0' to `width` characters: "7" to 3 gives "007".
// A text already as long as the width, or longer, is left unchanged. The buffer holds at least
// width + 1 characters. Returns the text.
char* PadLeftZeros(char* text, int width);

// Cuts trailing blanks (the space character only; tabs stay) in place. Returns the text.
char* TrimTrailingBlanks(char* text);

// Writes the ID in decimal, left-padded with '0' to `width`, into `key` (of `cap` bytes):
// the key that finds a record through its "ID" tag or a category's units through "CATID_NAME".
// An ID of 0 gives all zeros, which no record has. The text is cut to cap - 1 characters.
char* MakeIdKey(long id, int width, char* key, int cap);

// The number atol reads from an ID text (leading white space, an optional sign, then digits up to
// the first other character): the item data of a record in every list. A text without digits
// reads as 0, which stands for no record.
long ReadIdNumber(const char* text);

// Whether a byte is text: anything but the control characters (0x00 to 0x1F, and 0x7F). A name
// that holds any other byte can neither be typed nor shown.
inline bool IsTextByte(unsigned char c) { return c >= 0x20 && c != 0x7F; }
// Whether the text holds a byte that is not text.
bool HasControlCharacters(const char* text);
// The text with each byte that is not text turned into a blank, so that a name pasted with a tab
// in it is stored and listed as the words it holds; other bytes stay as they are.
std::string BlankControlCharacters(const char* text);

#endif
