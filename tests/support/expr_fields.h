// Fields laid out as a table file lays them out, for the expression tests and the expression
// fuzz target, which evaluate expressions against made-up tables (and the tests also against
// the fields of real ones): each field after the one before, behind the deletion byte; a
// Varchar or Varbinary field takes the next _NullFlags bit for its varlength flag, then a
// nullable field the next one for NULL, in field order; _NullFlags where it is closed, one
// byte for every eight bits it holds. Header only: the fuzz target links nothing but the
// expressions.
#ifndef TESTS_SUPPORT_EXPR_FIELDS_H
#define TESTS_SUPPORT_EXPR_FIELDS_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cbase/record.h"

namespace cbtest {

class FieldLayout {
public:
    // Adds a field after those added so far.
    FieldLayout& Add(const std::string& name, char type, uint16_t len, bool nullable = false) {
        cbase::FieldDesc f;
        f.name = name;
        f.type = type;
        f.len = len;
        f.offset = size_;
        f.nullable = nullable;
        if (type == 'V' || type == 'Q') f.varLenBit = bits_++;
        if (nullable) f.nullBit = bits_++;
        size_ += len;
        fields_.push_back(f);
        return *this;
    }
    // Adds _NullFlags after the fields added so far: len bytes, or as many as the bits given
    // out so far need when len is 0.
    FieldLayout& Close(uint16_t len = 0) {
        nullFlags_.name = "_NULLFLAGS";
        nullFlags_.type = '0';
        nullFlags_.offset = size_;
        nullFlags_.len = len ? len : static_cast<uint16_t>((bits_ + 7) / 8);
        size_ += nullFlags_.len;
        closed_ = true;
        return *this;
    }

    const cbase::FieldDesc* Find(const std::string& name) const {
        for (const cbase::FieldDesc& f : fields_)
            if (f.name == name) return &f;
        return nullptr;
    }
    // Finds fields by name, and by the long names given (a database container's mapping of its
    // long names to the table's own). The layout must outlive the resolver.
    cbase::FieldResolver Resolver(std::map<std::string, std::string> longNames = {}) const {
        return [this, longNames](const std::string& name) {
            auto it = longNames.find(name);
            return Find(it == longNames.end() ? name : it->second);
        };
    }

    size_t FieldCount() const { return fields_.size(); }
    uint32_t RecordLength() const { return size_; }
    // _NullFlags, or nullptr before Close.
    const cbase::FieldDesc* NullFlags() const { return closed_ ? &nullFlags_ : nullptr; }

    // A record of blanks whose _NullFlags bits are all clear.
    std::vector<uint8_t> Blank() const {
        std::vector<uint8_t> rec(size_, ' ');
        if (closed_) std::memset(rec.data() + nullFlags_.offset, 0, nullFlags_.len);
        return rec;
    }
    void SetBit(std::vector<uint8_t>& rec, int bit) const {
        rec.at(nullFlags_.offset + bit / 8) |= static_cast<uint8_t>(1 << (bit % 8));
    }
    cbase::RecordView View(const uint8_t* rec, size_t len) const {
        return cbase::RecordView{rec, len, NullFlags()};
    }
    cbase::RecordView View(const std::vector<uint8_t>& rec) const { return View(rec.data(), rec.size()); }

private:
    std::vector<cbase::FieldDesc> fields_;
    cbase::FieldDesc nullFlags_;
    bool closed_ = false;
    uint32_t size_ = 1; // the deletion byte
    int bits_ = 0;
};

} // namespace cbtest

#endif
