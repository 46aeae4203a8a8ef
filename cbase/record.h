// A table's fields and one record of it, as every layer above the files sees them: the table
// file fills the descriptors from its header, the expression compiler resolves names to them,
// and a record is the raw buffer those descriptors point into.
//
// A record starts with its deletion byte (' ' live, '*' deleted); every field sits at its offset
// after it, in the form its type gives it on disk. A table with nullable or variable-length
// fields has one more, hidden field of type '0' (_NullFlags) whose bits tell, field by field,
// whether the value is NULL and whether a V or Q value is shorter than its field.
#ifndef CBASE_RECORD_H
#define CBASE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cbase {

// One field of a table, as the .DBF header describes it.
struct FieldDesc {
    std::string name;    // upper case, at most 10 characters
    char type = 'C';     // C N F D L M I B Y T V Q G 0(_NullFlags)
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

// The same for a record buffer being changed.
struct RecordEdit {
    uint8_t* rec = nullptr;
    size_t len = 0;
    const FieldDesc* nullFlags = nullptr;
    RecordView View() const { return RecordView{rec, len, nullFlags}; }
};

// Finds a field by the name an expression uses (any case). Returns nullptr when unknown. The
// table file gives one that also knows the long names a database container gives its fields.
using FieldResolver = std::function<const FieldDesc*(const std::string& name)>;

} // namespace cbase

#endif
