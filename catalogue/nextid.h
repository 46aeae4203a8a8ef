// The next free ID of a catalogue table.
#ifndef CATALOGUE_NEXTID_H
#define CATALOGUE_NEXTID_H

#include <stddef.h>

class CTable;

// Writes the text of the next free ID of the table into `buffer` (of `capacity` bytes, at least
// the ID field's width plus one) and returns the buffer: one more than the greatest key of the
// "ID" tag, deleted records included, and at least 100 for a 3-character ID field, 10000 for a
// 5-character one and 1 for any other width; left-padded with '0' to the field's width. The
// selected tag is put back afterwards; the table stays on the last entry of the ID tag.
// Callers that append the ID hold the table's append lock (d4lock_append) around this call and
// the append, so that no other program takes the same ID in between.
// When the next ID no longer fits the field (a category above 999) or the buffer, the text is
// empty: storing it cut would repeat an ID that is in use.
char* NextId(CTable* table, char* buffer, size_t capacity);

template <size_t N> char* NextId(CTable* table, char (&buffer)[N]) { return NextId(table, buffer, N); }

#endif
