// Key and FOR expressions: compiling against a table's fields and building MACHINE key bytes.
#include "cbase/expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using cbase::FieldDesc;
using cbase::KeyExpr;
using cbase::RecordView;

// A tiny table: fields laid out one after the other behind the deletion byte.
class Table {
public:
    Table& Add(const char* name, char type, uint16_t len, uint8_t dec = 0) {
        FieldDesc f;
        f.name = name;
        f.type = type;
        f.len = len;
        f.dec = dec;
        f.offset = size_;
        size_ += len;
        fields_.push_back(f);
        return *this;
    }
    cbase::FieldResolver Resolver() const {
        return [this](const std::string& name) -> const FieldDesc* {
            for (const FieldDesc& f : fields_)
                if (f.name == name) return &f;
            return nullptr;
        };
    }
    // A blank record with the given fields' bytes set.
    std::vector<uint8_t> Record(const std::map<std::string, std::string>& values) const {
        std::vector<uint8_t> rec(size_, ' ');
        for (const auto& [name, bytes] : values) {
            const FieldDesc* f = Resolver()(name);
            EXPECT_NE(f, nullptr) << name;
            if (f) std::memcpy(rec.data() + f->offset, bytes.data(), std::min<size_t>(bytes.size(), f->len));
        }
        return rec;
    }

private:
    std::vector<FieldDesc> fields_;
    uint32_t size_ = 1;
};

std::string Key(const KeyExpr& e, const std::vector<uint8_t>& rec, bool* isNull = nullptr) {
    std::vector<uint8_t> out(e.KeyLength(), 0xEE);
    bool null = false;
    RecordView view{rec.data(), rec.size(), nullptr};
    EXPECT_TRUE(e.EvalKey(view, out.data(), &null));
    if (isNull) *isNull = null;
    return std::string(out.begin(), out.end());
}

Table UnitTable() {
    Table t;
    t.Add("ID", 'C', 5).Add("CATID", 'C', 3).Add("NAME", 'C', 29);
    return t;
}

TEST(ExprCharacter, FieldsConcatenationAndUpper) {
    Table t = UnitTable();
    auto rec = t.Record({{"ID", "10001"}, {"CATID", "101"}, {"NAME", "Metre"}});
    struct Case {
        const char* expr;
        int length;
        std::string key;
    } cases[] = {
        {"ID", 5, "10001"},
        {"id", 5, "10001"},
        {"CatId+Name", 32, "101Metre" + std::string(24, ' ')},
        {"CATID + UPPER(name)", 32, "101METRE" + std::string(24, ' ')},
        {"upper(CATID+NAME)", 32, "101METRE" + std::string(24, ' ')},
        {"'x'+ID+\"y\"+[z]", 8, "x10001yz"},
        {"((ID))", 5, "10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        std::string error;
        auto e = KeyExpr::Compile(c.expr, t.Resolver(), &error);
        ASSERT_NE(e, nullptr) << error;
        EXPECT_EQ(e->ResultType(), 'C');
        EXPECT_EQ(e->KeyLength(), c.length);
        EXPECT_FALSE(e->Nullable());
        EXPECT_EQ(Key(*e, rec), c.key);
    }
}

TEST(ExprErrors, UnknownNamesAreNamedInTheError) {
    Table t = UnitTable();
    struct Case {
        const char* expr;
        const char* mentions;
    } cases[] = {
        {"NAMEX", "NAMEX"},
        {"UPPER(CITY)", "CITY"},
        {"FROB(NAME)", "FROB"},
        {"UPPER(NAME", "parenthesis"},
        {"'abc", "not closed"},
        {"", "ends"},
        {"ID ID", "ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        std::string error;
        EXPECT_EQ(KeyExpr::Compile(c.expr, t.Resolver(), &error), nullptr);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(ExprErrors, DeepNestingIsRefusedNotOverflowed) {
    Table t = UnitTable();
    std::string deep = std::string(100000, '(') + "ID" + std::string(100000, ')');
    std::string error;
    EXPECT_EQ(KeyExpr::Compile(deep, t.Resolver(), &error), nullptr);
    std::string upper;
    for (int i = 0; i < 500; ++i) upper += "UPPER(";
    upper += "ID" + std::string(500, ')');
    EXPECT_EQ(KeyExpr::Compile(upper, t.Resolver(), &error), nullptr);
}

TEST(ExprKeys, WorkedEncodingsOfTheFormat) {
    uint8_t k4[4];
    cbase::EncodeIntegerKey(1, k4);
    EXPECT_EQ(std::vector<uint8_t>(k4, k4 + 4), (std::vector<uint8_t>{0x80, 0, 0, 1}));
    cbase::EncodeIntegerKey(10248, k4);
    EXPECT_EQ(std::vector<uint8_t>(k4, k4 + 4), (std::vector<uint8_t>{0x80, 0, 0x28, 0x08}));
    EXPECT_EQ(cbase::DecodeIntegerKey(k4), 10248);
    uint8_t k8[8];
    cbase::EncodeDateKey("19960704", k8);
    EXPECT_EQ(std::vector<uint8_t>(k8, k8 + 8), (std::vector<uint8_t>{0xC1, 0x42, 0xB1, 0xAE, 0x80, 0, 0, 0}));
    EXPECT_EQ(cbase::DecodeNumericKey(k8), 2450269.0);
}

} // namespace
