// Field values of every type the engine creates, as f4assign stores them and f4str shows
// them; and tags whose keys cannot be computed (another collation, an unknown function): the
// table still opens and reads, and a write that needs such a key fails saying why.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::TempDir;

TEST(CbaseFields, AssignAndReadBackEveryType) {
    TempDir dir;
    CODE4 c4;
    d4init(&c4);
    static const FIELD4INFO fields[] = {
        {"C", 'C', 8, 0}, {"N", 'N', 8, 2}, {"F", 'F', 6, 0}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0},
        {"I", 'I', 4, 0}, {"B", 'B', 8, 3}, {"Y", 'Y', 8, 4}, {"T", 'T', 8, 0}, {"M", 'M', 4, 0}};
    std::string path = dir.Path("TYPES.DBF");
    DATA4* d4 = d4create(&c4, path.c_str(), fields, 10, nullptr, 0);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    struct Case {
        const char* field;
        const char* in;
        std::string out;
    } cases[] = {
        {"C", "abc", "abc     "},
        {"N", "12.5", "12.50"},
        {"N", "-3", "-3.00"},
        {"N", "", ""},
        {"N", "123456789", "********"}, // does not fit: FoxPro's overflow mark
        {"F", "42", "42"},
        {"D", "20240229", "20240229"},
        {"D", "2024-02-29", "20240229"},
        {"D", "", ""},
        {"L", "T", "T"},
        {"L", "n", "F"},
        {"L", "?", ""},
        {"I", "-2147483648", "-2147483648"},
        {"I", "77", "77"},
        {"B", "3.14159", "3.142"},
        {"Y", "32.38", "32.3800"},
        {"Y", "-0.0001", "-0.0001"},
        {"T", "19941121133539", "19941121133539"},
        {"T", "", ""},
        {"M", "a memo\nof two lines", "a memo\nof two lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.in);
        ASSERT_EQ(d4append_start(d4, 0), 0);
        d4blank(d4);
        FIELD4* f = d4field(d4, c.field);
        ASSERT_EQ(f4assign(f, c.in), 0);
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
        // Read back from the file, not the buffer.
        ASSERT_EQ(d4go(d4, 1), 0);
        ASSERT_EQ(d4go(d4, d4reccount(d4)), 0);
        EXPECT_EQ(std::string(f4str(f)), c.out);
    }
    // A blank record: text fields blanks, binary fields zeros.
    auto bytes = cbtest::ReadBytes(path);
    size_t hdr = bytes[8] | (bytes[9] << 8), len = bytes[10] | (bytes[11] << 8);
    ASSERT_EQ(d4go(d4, 1), 0);
    EXPECT_EQ(std::string(f4str(d4field(d4, "I"))), "0");
    EXPECT_EQ(bytes[hdr + 1 + 8 + 8 + 6 + 8 + 1], 0); // I of record 1 is a zero byte, not a blank
    EXPECT_EQ(bytes[hdr], ' ');
    EXPECT_EQ(len, 1u + 8 + 8 + 6 + 8 + 1 + 4 + 8 + 8 + 8 + 4);
    d4close(d4);
}

// A new table's field as its type settles it: a length and decimals the type fixes whatever the
// caller gives, the caller's within the type's range otherwise, the binary flag (0x04) on the
// binary types; and every field the rules refuse, with its reason.
TEST(CbaseFields, CreateSettlesEachFieldByItsType) {
    TempDir dir;
    struct Case {
        FIELD4INFO field;
        const char* refused; // the reason, nullptr when the field is made
        int len, dec, flags;
    } cases[] = {
        {{"NAME", 'C', 254, 3}, nullptr, 254, 0, 0},
        {{"NAME", 'c', 0, 0}, "character field NAME needs a length of 1 to 254", 0, 0, 0},
        {{"NAME", 'C', 255, 0}, "character field NAME needs a length of 1 to 254", 0, 0, 0},
        {{"AMOUNT", 'N', 20, 18}, nullptr, 20, 18, 0},
        {{"AMOUNT", 'n', 5, 3}, nullptr, 5, 3, 0},
        {{"AMOUNT", 'N', 5, 4}, "numeric field AMOUNT cannot have 4 decimals", 0, 0, 0},
        {{"AMOUNT", 'N', 20, 19}, "numeric field AMOUNT cannot have 19 decimals", 0, 0, 0},
        {{"AMOUNT", 'F', 4, -1}, "numeric field AMOUNT cannot have -1 decimals", 0, 0, 0},
        {{"AMOUNT", 'F', 21, 0}, "numeric field AMOUNT needs a length of 1 to 20", 0, 0, 0},
        {{"WHEN", 'D', 3, 2}, nullptr, 8, 0, 0},
        {{"FLAG", 'L', 9, 9}, nullptr, 1, 0, 0},
        {{"NOTE", 'M', 10, 1}, nullptr, 4, 0, 0},
        {{"COUNT", 'I', 0, 5}, nullptr, 4, 0, 0x04},
        {{"PRICE", 'Y', 0, 0}, nullptr, 8, 4, 0x04},
        {{"STAMP", 'T', 0, 3}, nullptr, 8, 0, 0x04},
        {{"RATIO", 'B', 0, 18}, nullptr, 8, 18, 0x04},
        {{"RATIO", 'B', 0, 19}, "double field RATIO cannot have 19 decimals", 0, 0, 0},
        {{"TEXT", 'V', 10, 0}, "field TEXT has the unsupported type 'V'", 0, 0, 0},
        {{"TEXT", '?', 10, 0}, "field TEXT has the unsupported type '?'", 0, 0, 0},
        {{"1ST", 'C', 10, 0}, "\"1ST\" is not a valid field name", 0, 0, 0},
        {{"ELEVENCHARS", 'C', 10, 0}, "\"ELEVENCHARS\" is not a valid field name", 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field.name) + " " + c.field.type);
        std::string path = dir.Path("F" + std::to_string(++n) + ".DBF");
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4create(&c4, path.c_str(), &c.field, 1, nullptr, 0);
        if (c.refused) {
            EXPECT_EQ(d4, nullptr);
            EXPECT_EQ(code4error(&c4), CB_E_PARAM);
            EXPECT_STREQ(code4error_text(&c4),
                         ("F" + std::to_string(n) + ".DBF: create: " + c.refused).c_str());
            continue;
        }
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(f4len(d4field_j(d4, 1)), c.len);
        EXPECT_EQ(f4decimals(d4field_j(d4, 1)), c.dec);
        d4close(d4);
        std::vector<uint8_t> b = cbtest::ReadBytes(path);
        ASSERT_GE(b.size(), 64u);
        EXPECT_EQ(b[32 + 11], std::toupper(static_cast<unsigned char>(c.field.type)));
        EXPECT_EQ(b[32 + 18], c.flags);
    }
    // Two fields of one name.
    CODE4 c4;
    d4init(&c4);
    static const FIELD4INFO twice[] = {{"ID", 'C', 5, 0}, {"id", 'N', 5, 0}};
    EXPECT_EQ(d4create(&c4, dir.Path("TWICE.DBF").c_str(), twice, 2, nullptr, 0), nullptr);
    EXPECT_STREQ(code4error_text(&c4), "TWICE.DBF: create: the field name ID is given twice");
}

// A numeric field's decimals leave room for the point and a digit before it: at most the width
// less two (none at all in a field of width 1), and never more than 18; d4create refuses any
// other, saying which field and why. The same for float fields.
TEST(CbaseFields, CreateBoundsTheDecimalsOfNumbersByTheirWidth) {
    struct Case {
        char type;
        int len, dec;
        bool accepted;
        const char* assigned; // shown after "1.5" is assigned, when accepted
    } cases[] = {
        {'N', 4, 2, true, "1.50"},
        {'N', 3, 2, false, ""},
        {'N', 3, 1, true, "1.5"},
        {'N', 2, 1, false, ""},
        {'N', 1, 0, true, "2"},
        {'N', 1, 1, false, ""},
        {'N', 20, 18, true, "1.500000000000000000"},
        {'N', 20, 19, false, ""},
        {'N', 19, 18, false, ""},
        {'N', 5, -1, false, ""},
        {'F', 4, 2, true, "1.50"},
        {'F', 3, 2, false, ""},
        {'F', 20, 18, true, "1.500000000000000000"},
        {'F', 20, 19, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + "(" + std::to_string(c.len) + "," + std::to_string(c.dec) +
                     ")");
        TempDir dir;
        CODE4 c4;
        d4init(&c4);
        const FIELD4INFO fields[] = {{"AMOUNT", c.type, c.len, c.dec}};
        DATA4* d4 = d4create(&c4, dir.Path("NUM.DBF").c_str(), fields, 1, nullptr, 0);
        if (!c.accepted) {
            EXPECT_EQ(d4, nullptr);
            EXPECT_EQ(code4error(&c4), CB_E_PARAM);
            EXPECT_NE(std::string(code4error_text(&c4))
                          .find("AMOUNT cannot have " + std::to_string(c.dec) + " decimals"),
                      std::string::npos)
                << code4error_text(&c4);
            EXPECT_FALSE(std::filesystem::exists(dir.Path("NUM.DBF")));
            if (d4) d4close(d4);
            continue;
        }
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        FIELD4* f = d4field(d4, "AMOUNT");
        EXPECT_EQ(f4len(f), c.len);
        EXPECT_EQ(f4decimals(f), c.dec);
        ASSERT_EQ(d4append_start(d4, 0), 0);
        d4blank(d4);
        f4assign(f, "1.5");
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
        d4close(d4);
        d4 = d4open(&c4, dir.Path("NUM.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4go(d4, 1), 0);
        EXPECT_EQ(f4decimals(d4field(d4, "AMOUNT")), c.dec);
        EXPECT_EQ(std::string(f4str(d4field(d4, "AMOUNT"))), c.assigned);
        d4close(d4);
    }
}

// A table that another program wrote with more decimals than its numeric field can hold opens
// and reads as it is: the decimals are the header's, the stored text is shown, and a number
// assigned to the field, which cannot fit with that many decimals, fills it with the overflow
// mark, leaving the field after it alone.
TEST(CbaseFields, OpenTakesTheDecimalsOfAnotherProgramsNumbersAsTheyAre) {
    TempDir dir;
    std::string path = dir.Path("WIDE.DBF");
    {
        CODE4 c4;
        d4init(&c4);
        static const FIELD4INFO fields[] = {{"ID", 'C', 3, 0}, {"AMOUNT", 'N', 8, 2}, {"NEXT", 'C', 4, 0}};
        DATA4* d4 = d4create(&c4, path.c_str(), fields, 3, nullptr, 0);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4append_start(d4, 0), 0);
        d4blank(d4);
        f4assign(d4field(d4, "ID"), "1");
        f4assign(d4field(d4, "AMOUNT"), "12.5");
        f4assign(d4field(d4, "NEXT"), "abcd");
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
        d4close(d4);
    }
    const auto made = cbtest::ReadBytes(path);
    const size_t decimalsAt = 32 + 32 + 17; // the second descriptor's decimals byte
    ASSERT_EQ(made.at(decimalsAt), 2);
    for (int dec : {7, 8, 30, 255}) {
        SCOPED_TRACE("decimals " + std::to_string(dec));
        auto bytes = made;
        bytes[decimalsAt] = static_cast<uint8_t>(dec);
        cbtest::WriteBytes(path, bytes);
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, path.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        FIELD4* amount = d4field(d4, "AMOUNT");
        EXPECT_EQ(f4len(amount), 8);
        EXPECT_EQ(f4decimals(amount), dec);
        ASSERT_EQ(d4go(d4, 1), 0);
        EXPECT_EQ(std::string(f4str(amount)), "12.50");
        EXPECT_EQ(f4assign(amount, "3"), 0);
        ASSERT_EQ(d4flush(d4), 0) << code4error_text(&c4);
        d4close(d4);
        d4 = d4open(&c4, path.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4go(d4, 1), 0);
        EXPECT_EQ(std::string(f4memo_str(d4field(d4, "AMOUNT"))), "********");
        EXPECT_EQ(std::string(f4memo_str(d4field(d4, "NEXT"))), "abcd");
        EXPECT_EQ(std::string(f4memo_str(d4field(d4, "ID"))), "1  ");
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        d4close(d4);
    }
}

// Changes a tag header of the index in place: the collation name, or the key expression text.
void PatchTag(const std::string& cdxPath, const char* collation, const char* expr) {
    auto b = cbtest::ReadBytes(cdxPath);
    // The first tag's header follows the file header and the tag-of-tags leaf.
    size_t h = 0x600;
    if (collation) std::memcpy(&b[h + 494], collation, std::strlen(collation));
    if (expr) {
        std::memset(&b[h + 512], 0, 512);
        std::memcpy(&b[h + 512], expr, std::strlen(expr));
        size_t n = std::strlen(expr) + 1;
        b[h + 510] = static_cast<uint8_t>(n);
        b[h + 504] = static_cast<uint8_t>(n);
        b[h + 506] = 1;
    }
    cbtest::WriteBytes(cdxPath, b);
}

TEST(CbaseFields, TagsWhoseKeysCannotBeComputedReadButRefuseKeyWrites) {
    struct Case {
        const char* what;
        const char* collation;
        const char* expr;
        int code;
        const char* says;
        bool keylessEditWorks;
    } cases[] = {
        {"another collation", "GENERAL", nullptr, CB_E_COLLATE, "collation GENERAL", true},
        {"an unknown function", nullptr, "NOSUCHFN(NAME)", CB_E_EXPR, "NOSUCHFN(NAME)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CODE4 c4;
        d4init(&c4);
        static const FIELD4INFO fields[] = {{"NAME", 'C', 10, 0}, {"OTHER", 'C', 10, 0}};
        static const TAG4INFO tags[] = {{"ANAME", "NAME", nullptr, 0, 0}, {"OTHER", "OTHER", nullptr, 0, 0}};
        std::string path = dir.Path("COLL.DBF");
        DATA4* d4 = d4create(&c4, path.c_str(), fields, 2, tags, 2);
        ASSERT_NE(d4, nullptr);
        for (const char* n : {"delta", "alpha", "charlie"}) {
            d4append_start(d4, 0);
            d4blank(d4);
            f4assign(d4field(d4, "NAME"), n);
            ASSERT_EQ(d4append(d4), 0);
        }
        d4close(d4);
        PatchTag(dir.Path("COLL.CDX"), c.collation, c.expr);
        d4init(&c4);
        d4 = d4open(&c4, path.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        d4tag_select(d4, d4tag(d4, "ANAME"));
        EXPECT_EQ(cbtest::Walk(d4), (std::vector<long>{2, 3, 1}));
        EXPECT_EQ(d4seek(d4, "charlie"), 0);
        EXPECT_EQ(d4recno(d4), 3);
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        // A change that leaves the key alone (a field the tag does not use).
        f4assign(d4field(d4, "OTHER"), "x");
        EXPECT_EQ(d4flush(d4) == 0, c.keylessEditWorks) << code4error_text(&c4);
        code4error_clear(&c4);
        // A change of the key, and an append: refused, saying why.
        d4seek(d4, "alpha");
        f4assign(d4field(d4, "NAME"), "bravo");
        EXPECT_EQ(d4flush(d4), c.code);
        EXPECT_NE(std::string(code4error_text(&c4)).find(c.says), std::string::npos) << code4error_text(&c4);
        code4error_clear(&c4);
        d4append_start(d4, 0);
        f4assign(d4field(d4, "NAME"), "echo");
        EXPECT_EQ(d4append(d4), c.code);
        code4error_clear(&c4);
        EXPECT_EQ(d4reindex(d4), c.code);
        code4error_clear(&c4);
        EXPECT_EQ(d4reccount(d4), 3);
        d4close(d4);
    }
}

} // namespace
