// Key and FOR expressions of index tags: parsing, evaluation against a record buffer, and the
// MACHINE-collation key bytes that a compact .CDX stores.
//
// The DBF layer describes its fields with FieldDesc and finds them for the expression through a
// FieldResolver (which also maps the long names a database container gives its fields). An
// expression is compiled once per tag and evaluated for every record the tag indexes.
#ifndef CBASE_EXPR_H
#define CBASE_EXPR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cbase {

// One field of a table, as the .DBF header describes it.
struct FieldDesc {
    std::string name;   // upper case, at most 10 characters
    char type = 'C';    // C N F D L M I B Y T V Q G 0(_NullFlags)
    uint32_t offset = 0; // offset in the record, the deletion byte being offset 0
    uint16_t len = 0;
    uint8_t dec = 0;
    bool nullable = false; // VFP field flag 0x02
    bool binary = false;   // VFP field flag 0x04 (NOCPTRANS / binary)
    int nullBit = -1;      // bit in _NullFlags telling NULL, -1 when the field has none
    int varLenBit = -1;    // bit in _NullFlags telling a V/Q value is shorter than len, -1 none
};

// A record to evaluate against: the raw record buffer (deletion byte first) and, when the
// table has one, the _NullFlags field.
struct RecordView {
    const uint8_t* rec = nullptr;
    size_t len = 0;
    const FieldDesc* nullFlags = nullptr;
};

// Finds a field by the name an expression uses (any case). Returns nullptr when unknown.
using FieldResolver = std::function<const FieldDesc*(const std::string& name)>;

class KeyExpr {
public:
    virtual ~KeyExpr() = default;

    // Compiles a key or FOR expression. Returns nullptr and sets *error to a readable reason
    // (naming the unsupported function or the unknown field) when it cannot.
    static std::unique_ptr<KeyExpr> Compile(const std::string& source, const FieldResolver& resolve,
                                            std::string* error);

    // The result type: 'C' character, 'N' numeric (N F B Y and numeric functions), 'I' integer,
    // 'D' date, 'T' datetime, 'L' logical.
    virtual char ResultType() const = 0;
    // Length in bytes of the key the tag stores, null indicator excluded: the character
    // length for 'C', 8 for 'N', 'D' and 'T', 4 for 'I', 1 for 'L'.
    virtual int KeyLength() const = 0;
    // True when the key can be NULL (a nullable field as the whole expression); the tag then
    // stores a leading indicator byte, and KeyLength() does not count it.
    virtual bool Nullable() const = 0;

    // Writes the MACHINE key of the record into out[0..KeyLength()), the indicator byte not
    // included; *isNull tells whether the value is NULL (then out is filled as the tag wants a
    // NULL key). Returns false when the record makes the expression fail.
    virtual bool EvalKey(const RecordView& record, uint8_t* out, bool* isNull) const = 0;
    // Evaluates a logical expression (a FOR clause). Returns false when it fails or is not
    // logical.
    virtual bool EvalLogical(const RecordView& record, bool* result) const = 0;
};

// The key encodings of a compact .CDX under MACHINE collation, for callers that build seek
// keys or read keys back.
void EncodeNumericKey(double value, uint8_t out[8]);
double DecodeNumericKey(const uint8_t in[8]);
void EncodeIntegerKey(int32_t value, uint8_t out[4]);
int32_t DecodeIntegerKey(const uint8_t in[4]);
// Dates are keyed as the numeric key of their Julian day number; an empty date is day 0.
void EncodeDateKey(const char yyyymmdd[8], uint8_t out[8]);

// The Julian day number of a proleptic Gregorian date, and back. Dates and datetimes are
// stored and keyed as Julian days; the reverse works on any 32-bit day without overflow.
int32_t JulianDay(int y, int m, int d);
void CivilFromJulian(int32_t jd, int* y, int* m, int* d);

} // namespace cbase

#endif
