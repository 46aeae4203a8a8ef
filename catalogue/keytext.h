// Key text and field text: the two routines that every lookup by ID and every list uses.
// Portable: no platform header.
#ifndef CATALOGUE_KEYTEXT_H
#define CATALOGUE_KEYTEXT_H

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

#endif
