// Amount text: a unit's amount of its category's base unit as stored in QTYSTRING.
// Portable: no platform header.
#ifndef CATALOGUE_AMOUNT_H
#define CATALOGUE_AMOUNT_H

#include <stddef.h>

// The width of a stored amount: "%22.15E" gives exactly 22 characters for a positive value.
enum { AMOUNT_TEXT_WIDTH = 22 };

// Writes `value` as printf's "%22.15E" with a three-digit exponent on every runtime:
// 1609.344 -> "1.609344000000000E+003", 1e-300 -> "1.000000000000000E-300". A negative value
// takes 23 characters. Infinities and NaNs are written "INF", "-INF" and "NAN", right-aligned
// to 22 characters. The text is cut to cap - 1 characters and always terminated when cap > 0;
// a buffer of 32 bytes always suffices. Returns the length of the whole text.
int FormatAmount(double value, char* out, size_t cap);

// The largest difference, relative to the value, between a value and the text a field narrower
// than FormatAmount's text holds of it.
#define AMOUNT_FIT_TOLERANCE 1e-12

// Writes `value` for a field `width` characters wide. When FormatAmount's text fits (or width is
// 0 or less, no limit), that text. Otherwise the widest form that fits: the value rounded to as
// many significant digits as the width allows, as "%.*E" with a three-digit exponent when that
// fits, else as FormatGeneral writes it ("1609.344" for a width of 16, "-273.15" for 10), the same
// value to the digits kept. Returns 1 when that text reads back within AMOUNT_FIT_TOLERANCE of
// the value, 0 when no text of the width does (out then holds the closest one, or "" when not even
// one digit fits). The text is cut to cap - 1 characters and always terminated when cap > 0; a
// buffer of 32 bytes always suffices.
int FitAmount(double value, int width, char* out, size_t cap);

// Reads an amount the way sscanf's "%lg" reads the stored text: leading white space (blank,
// tab, line feed, carriage return, vertical tab, form feed) is skipped and the longest number
// that follows is taken (ScanNumber in numtext.h: d or D also introduce the exponent); anything
// after it is ignored. Returns 1 and sets *value when a number was read; returns 0 and leaves
// *value unchanged when the text does not begin with a number (blank, empty, or null text).
int ParseAmount(const char* text, double* value);

// What a stored amount text holds. An intact amount begins with a number, as ParseAmount reads
// it, that is above 0 and finite; what follows the number is ignored, so "1.5 metres" is the
// amount 1.5. An all-blank text is no amount. Anything else cannot be right and converts to
// nothing: a leading number of 0 ("0x10" reads as 0), a negative one, one beyond a double or
// below its smallest ("1e-400" reads as 0), or text that does not begin with a number.
enum class StoredAmount { Blank, Intact, Faulty };

// Reads the stored text (null reads as blank). *value is set for an intact amount only, to the
// number ParseAmount reads.
StoredAmount ReadStoredAmount(const char* text, double* value);

// 1 when the text is one number, as ParseAmount reads it, with nothing after it but white space;
// *value is then set. Otherwise 0 and *value is left unchanged.
int ParseWholeAmount(const char* text, double* value);

#endif
