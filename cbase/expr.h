// Key and FOR expressions of index tags: parsing, and evaluation against a record buffer into
// the MACHINE-collation key bytes that a compact .CDX stores (keys.h tells their encodings).
//
// The fields an expression names come from a FieldResolver (record.h). An expression is
// compiled once per tag and evaluated for every record the tag indexes.
#ifndef CBASE_EXPR_H
#define CBASE_EXPR_H

#include <cstdint>
#include <memory>
#include <string>

#include "cbase/keys.h"
#include "cbase/record.h"

namespace cbase {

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

} // namespace cbase

#endif
