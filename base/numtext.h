// Number text shared by the catalogue and the dialogs: the lexical form of a decimal number,
// printf-style writers that give a three-digit exponent on every C runtime, and the readers.
// Portable: no platform header.
#ifndef BASE_NUMTEXT_H
#define BASE_NUMTEXT_H

#include <stddef.h>

// Length of the longest prefix of `text` that is a decimal number: an optional sign, digits with
// an optional decimal point (at least one digit), and an optional exponent introduced by e, E, d
// or D with an optional sign and at least one digit. 0 when the text does not begin with one.
size_t ScanNumber(const char* text);

// Converts the first `length` characters of `text`, which ScanNumber accepted, to a double
// (a d or D exponent reads as e). The result is +-HUGE_VAL when the value is beyond a double.
double ConvertNumber(const char* text, size_t length);

// Writes `value` as printf's "%.*g" with `precision` significant digits, except that an
// exponent always has at least three digits ("1e+020", "1.5e-007"). Infinities and NaNs come
// out as "inf", "-inf" and "nan". The text is cut to cap - 1 characters and always terminated
// when cap > 0. Returns the length of the whole text.
int FormatGeneral(double value, int precision, char* out, size_t cap);

// Rewrites the exponent of a number that printf formatted in `buf` (of `cap` bytes) so that it has
// at least three digits: some runtimes print two ("E+03"), others three ("E+003").
void WidenExponent(char* buf, size_t cap);

// Puts `separator` in place of the decimal point of a number that FormatGeneral wrote; a
// separator of '.' leaves the text as it is.
void SetDecimalSeparator(char* number, char separator);

// Copies `text` into `out`, cut to cap - 1 characters and terminated when cap > 0; returns the
// length of the whole text, as snprintf does.
size_t CopyText(const char* text, char* out, size_t cap);

// The number exchange reads at most this many characters of a field.
enum { EXCHANGE_READ_LIMIT = 31 };

// Reads a field's text the way the dialogs' number exchange does. Of the first 31 characters
// (EXCHANGE_READ_LIMIT), leading blanks and tabs are skipped; a number as ScanNumber defines it
// must follow, with nothing after it but blanks and tabs. A value of zero passes only when its
// text begins with '0' ("0", "0.0" pass; "-0", ".0" do not), and a value beyond the range of a
// double does not pass. Returns true and sets *value, or returns false and leaves *value as it was.
// With another `separator` than '.' the number is written with that separator in place of the
// point, and a text that holds a point does not pass ("1,5" is one and a half, "1.5" nothing).
bool ParseExchangeNumber(const char* text, double* value, char separator = '.');

#endif
