// Field values in a record: how each field type stores its value, the _NullFlags bits that tell
// a NULL and a shorter V/Q value, and the table of field types that a table's header is read and
// a new one written by. The table's reads and writes and the expressions' field references all
// decode a field through here, so a type is read one way wherever it is read.
//
//   C      text, blank padded                 V Q  text, a shorter value's length in its last byte
//   N F    number text, right-aligned         D    YYYYMMDD, blanks when empty
//   L      'T' 't' 'Y' 'y' true, 'F' 'f' 'N' 'n' false, else empty
//   I      int32 LE                           B    IEEE double LE
//   Y      int64 LE of ten-thousandths        T    int32 LE Julian day, uint32 LE milliseconds
//   M G P W  the first memo block: uint32 LE (4 bytes) or 10 ASCII digits, blanks when none
//   0      _NullFlags: for each field in order, a varlength bit for V/Q, then a null bit
#ifndef CBASE_FIELD_H
#define CBASE_FIELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cbase/bytes.h"
#include "cbase/record.h"

namespace cbase {

// ---- Field types ----

// A type letter as the header holds it, and what a field of a new table (d4create) gets.
struct FieldType {
    char letter;
    uint8_t length; // the length every field of the type has; 0 when each field gives its own
    bool binary;    // binary bytes: a blank field is zeros, and a new field is flagged 0x04
    // A new table's field: maxLength 0 when d4create makes none of this type; newLength its
    // length when the type fixes it (memo: 4), else 1 to maxLength; decimals what it gets, -1
    // when its own (at most maxDecimals, and for numbers room for a digit and the point).
    uint8_t newLength, maxLength;
    int8_t decimals, maxDecimals;
    const char* kind; // how messages name such a field ("numeric field")
};

// The type of a letter the header may hold (upper case), nullptr for any other.
const FieldType* FindFieldType(char letter);

inline bool IsMemoType(char type) { return type == 'M' || type == 'G' || type == 'P' || type == 'W'; }

// A blank field is zeros (binary types and 4-byte memo pointers) rather than blanks.
bool BlankIsZeros(const FieldDesc& f);

// ---- _NullFlags ----

// The offset in the record of the byte that holds bit `bit` of _NullFlags; -1 when the field has
// no such bit (bit < 0), the record has no _NullFlags, or the bit lies past it or the record.
inline long NullFlagByte(const FieldDesc* nullFlags, size_t recordLength, int bit) {
    if (bit < 0 || nullFlags == nullptr) return -1;
    size_t inField = static_cast<size_t>(bit) / 8;
    size_t at = static_cast<size_t>(nullFlags->offset) + inField;
    return inField < nullFlags->len && at < recordLength ? static_cast<long>(at) : -1;
}

inline bool NullFlagBit(const RecordView& r, int bit) {
    long at = r.rec ? NullFlagByte(r.nullFlags, r.len, bit) : -1;
    return at >= 0 && ((r.rec[at] >> (bit % 8)) & 1) != 0;
}

void SetNullFlagBit(const RecordEdit& r, int bit, bool on);

// True when the field's NULL bit is set.
inline bool FieldNull(const FieldDesc& f, const RecordView& r) { return NullFlagBit(r, f.nullBit); }
inline void SetFieldNull(const FieldDesc& f, const RecordEdit& r, bool isNull) {
    SetNullFlagBit(r, f.nullBit, isNull);
}

// ---- Stored values (p: the field's first byte) ----

// The length of a V or Q value: the field's, or the one its last byte keeps when the varlength
// bit says it is shorter.
inline size_t VarLength(const FieldDesc& f, const RecordView& r) {
    size_t n = f.len;
    const uint8_t* p = r.rec + f.offset;
    if (n > 0 && NullFlagBit(r, f.varLenBit)) n = p[n - 1] < n - 1 ? p[n - 1] : n - 1;
    return n;
}
inline int32_t IntegerValue(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }
inline double DoubleValue(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v); // little-endian IEEE, as the hosts we build for are
    return v;
}
// Currency: the count of ten-thousandths.
inline int64_t CurrencyValue(const uint8_t* p) {
    return static_cast<int64_t>(static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32);
}
inline int32_t DateTimeDay(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }
inline uint32_t DateTimeMilliseconds(const uint8_t* p) { return Get32(p + 4); }
inline bool LogicalTrue(uint8_t c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }
inline bool LogicalFalse(uint8_t c) { return c == 'F' || c == 'f' || c == 'N' || c == 'n'; }

// ---- Texts ----

// The field's value as display text (not for memo types); see f4str. Empty when NULL or when the
// record is too short for the field.
void FieldText(const FieldDesc& f, const RecordView& r, std::string& out);
// Stores text into the field the way its type wants it (not for memo types); clears NULL.
void FieldAssign(const FieldDesc& f, const RecordEdit& r, const char* text);
// The text without leading and trailing blanks and NULs.
std::string TrimText(const char* p, size_t n);

// ---- Memo pointers ----

// Memo block number of a memo-type field; 0 when it has none.
uint32_t MemoBlock(const FieldDesc& f, const uint8_t* rec);
void SetMemoBlock(const FieldDesc& f, uint8_t* rec, uint32_t block);

} // namespace cbase

#endif
