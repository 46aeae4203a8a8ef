// Key and FOR expressions: compiling against a table's fields, building MACHINE key bytes and
// evaluating FOR clauses, on small made-up tables and on real FoxPro tables.
#include "cbase/expr.h"
#include "cbase/field.h"
#include "tests/support/expr_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

using cbase::FieldDesc;
using cbase::KeyExpr;
using cbase::RecordView;
using Bytes = std::vector<uint8_t>;

// A made-up table (tests/support/expr_fields.h lays its fields out), with what the tests here
// ask of it.
class Table : public cbtest::FieldLayout {
public:
    Table& Add(const char* name, char type, uint16_t len, bool nullable = false) {
        FieldLayout::Add(name, type, len, nullable);
        return *this;
    }
    Table& Close() {
        FieldLayout::Close();
        return *this;
    }
    std::unique_ptr<KeyExpr> Compile(const std::string& expr) const {
        std::string error;
        auto e = KeyExpr::Compile(expr, Resolver(), &error);
        EXPECT_NE(e, nullptr) << expr << ": " << error;
        return e;
    }
    // A blank record with the given fields' bytes set.
    Bytes Record(const std::map<std::string, std::string>& values) const {
        Bytes rec = Blank();
        for (const auto& [name, bytes] : values) {
            const FieldDesc* f = Find(name);
            EXPECT_NE(f, nullptr) << name;
            if (f) std::memcpy(rec.data() + f->offset, bytes.data(), std::min<size_t>(bytes.size(), f->len));
        }
        return rec;
    }
};

std::string Key(const KeyExpr& e, const RecordView& view, bool* isNull = nullptr) {
    std::vector<uint8_t> out(e.KeyLength(), 0xEE);
    bool null = false;
    EXPECT_TRUE(e.EvalKey(view, out.data(), &null));
    if (isNull) *isNull = null;
    return std::string(out.begin(), out.end());
}

std::string NumKey(double v) {
    uint8_t k[8];
    cbase::EncodeNumericKey(v, k);
    return std::string(k, k + 8);
}

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) std::snprintf(buf, sizeof buf, "%02X ", c), out += buf;
    return out;
}

std::string LE32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// ---- Character keys ----

Table CharTable() {
    Table t;
    t.Add("ID", 'C', 5).Add("CATID", 'C', 3).Add("NAME", 'C', 10).Add("TITLE", 'C', 8).Add("BORN", 'D', 8);
    t.Add("AMOUNT", 'N', 8).Add("FLAG", 'L', 1);
    return t;
}

std::map<std::string, std::string> CharRecord() {
    return {{"ID", "10001"},      {"CATID", "101"},       {"NAME", "Metre"}, {"TITLE", "  ab cd "},
            {"BORN", "19960704"}, {"AMOUNT", "   12.50"}, {"FLAG", "T"}};
}

TEST(ExprCharacter, KeysArePaddedToTheStaticWidth) {
    Table t = CharTable();
    Bytes rec = t.Record(CharRecord());
    struct Case {
        const char* expr;
        std::string key; // its length is the key length
    } cases[] = {
        {"ID", "10001"},
        {"id", "10001"},
        {"CatId+Name", "101Metre     "},
        {"CATID + UPPER(name)", "101METRE     "},
        {"upper(CATID+NAME)", "101METRE     "},
        {"LOWER(ID+'AB')", "10001ab"},
        {"'x'+ID+\"y\"+[z]", "x10001yz"},
        {"((ID))", "10001"},
        // Trimming keeps the width; the value moves and the key is padded behind it.
        {"TRIM(TITLE)+ID", "  ab cd10001 "},
        {"RTRIM(TITLE)+'|'", "  ab cd| "},
        {"LTRIM(TITLE)+'|'", "ab cd |  "},
        {"ALLTRIM(TITLE)+'|'", "ab cd|   "},
        {"ALLT(TITLE)", "ab cd   "},
        {"TITLE-ID", "  ab cd10001 "},
        {"SUBSTR(ID,2,3)", "000"},
        {"SUBS(ID,4)", "01"},
        {"SUBSTR(NAME,3,20)", "tre     "},
        {"SUBSTR(NAME,3,20)+'|'", "tre     |"},
        {"LEFT(NAME,3)", "Met"},
        {"RIGHT(ID,2)", "01"},
        {"RIGHT(TRIM(NAME),3)", "tre"},
        {"PADL(TRIM(NAME),8,'*')", "***Metre"},
        {"PADR(ID,7)", "10001  "},
        {"PADC(TRIM(NAME),9,'-')", "--Metre--"},
        {"PADC('ab',5)", " ab  "},
        {"SPACE(3)+ID", "   10001"},
        {"REPLICATE('ab',3)", "ababab"},
        {"REPLICATE(TRIM(NAME),2)", "MetreMetre          "},
        // An empty text repeated any number of times, even more than an int holds, is empty.
        {"REPLICATE('',99999999999999999999)+ID", "10001"},
        {"REPLICATE(SUBSTR(NAME,1,0),4000000000)+ID", "10001"},
        {"CHR(65)+CHR(ASC(NAME)+1)", "AN"},
        {"STR(LEN(TRIM(NAME)),2)+STR(LEN(NAME),3)", " 5 10"},
        {"BINTOC(10248)", std::string("\x80\x00\x28\x08", 4)},
        {"BINTOC(-1,1)+BINTOC(300,2)", "\x7F\x81\x2C"},
        {"TTOC({^1996-07-04 12:30:15},1)", "19960704123015"},
        {"TTOC(BORN,1)+DTOC(BORN,1)", "1996070400000019960704"},
        {"NVL(ID,'x')", "10001"},
        {"DTOS(BORN)", "19960704"},
        {"DTOS(BORN+28)", "19960801"},
        {"DTOS(BORN-4)", "19960630"},
        {"STR(AMOUNT,6,1)+ID", "  12.510001"},
        {"IIF(FLAG,ID,'no')", "10001"},
        {"IIF(.NOT.FLAG,ID,'no')", "no   "},
        {"UPPER('caf\xE9 \xFF\xF7\x9A')", "CAF\xC9 \x9F\xF7\x8A"},
        {"LOWER('\xC0\xDE\xD7\x8C')", "\xE0\xFE\xD7\x9C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto e = t.Compile(c.expr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ResultType(), 'C');
        EXPECT_EQ(e->KeyLength(), static_cast<int>(c.key.size()));
        EXPECT_FALSE(e->Nullable());
        EXPECT_EQ(Key(*e, t.View(rec)), c.key);
    }
}

// A function's name may be shortened to its first four letters or more, in any case: the
// shortening is that function. Three letters name only the functions whose whole name they
// are; a shortening of three, or a name longer than the function's, is an unknown function.
TEST(ExprCharacter, FunctionNamesShortenToFourLettersOrMoreNotThree) {
    Table t = CharTable();
    Bytes rec = t.Record(CharRecord());
    const std::pair<const char*, const char*> same[] = {
        {"UPPE(NAME)", "UPPER(NAME)"},         {"ALLT(TITLE)", "ALLTRIM(TITLE)"},
        {"ALLTR(TITLE)", "ALLTRIM(TITLE)"},    {"allt(title)", "ALLTRIM(TITLE)"},
        {"SUBS(ID,2,3)", "SUBSTR(ID,2,3)"},    {"REPL(ID,2)", "REPLICATE(ID,2)"},
        {"REPLICAT(ID,2)", "REPLICATE(ID,2)"}, {"RTRI(TITLE)+ID", "RTRIM(TITLE)+ID"},
        {"LTRI(TITLE)", "LTRIM(TITLE)"},       {"DTOS(BORN)+STR(LEN(NAME),3)", "DTOS(BORN)+' 10'"},
    };
    for (const auto& [shortened, whole] : same) {
        SCOPED_TRACE(shortened);
        auto e = t.Compile(shortened);
        auto w = t.Compile(whole);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(e->KeyLength(), w->KeyLength());
        EXPECT_EQ(Key(*e, t.View(rec)), Key(*w, t.View(rec)));
    }
    const char* const unknown[] = {"UPP(NAME)", "upp(name)", "ALL(TITLE)",   "SUB(ID,2,3)",
                                   "REP(ID,2)", "LEF(ID,2)", "DTO(BORN)",    "PAD(ID,8)",
                                   "TRI(NAME)", "UP(NAME)",  "UPPERS(NAME)", "ALLTRIMS(TITLE)"};
    for (const char* src : unknown) {
        SCOPED_TRACE(src);
        std::string error;
        EXPECT_EQ(KeyExpr::Compile(src, t.Resolver(), &error), nullptr);
        std::string name(src, static_cast<size_t>(std::strchr(src, '(') - src));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(error.find("unknown function " + name), std::string::npos) << error;
    }
}

TEST(ExprCharacter, StrRoundsHalfAwayAndOverflowsToAsterisks) {
    Table t = CharTable();
    Bytes rec = t.Record({});
    struct Case {
        const char* expr;
        const char* text;
    } cases[] = {
        {"STR(5)", "         5"},
        {"STR(-5)", "        -5"},
        {"STR(2.5)", "         3"},
        {"STR(-2.5)", "        -3"},
        {"STR(0.4)", "         0"},
        {"STR(-0.4)", "         0"},
        {"STR(1.005,6,2)", "  1.01"},
        {"STR(99.995,6,2)", "100.00"},
        {"STR(0.000001,10,6)", "  0.000001"},
        {"STR(-12.345,8,2)", "  -12.35"},
        // Decimals are given up when the width is too small for them, the integer part never.
        {"STR(3.14159,4,2)", "3.14"},
        {"STR(3.14159,3,2)", "3.1"},
        {"STR(123.456,4,2)", " 123"},
        {"STR(9.96,2)", "10"},
        {"STR(12345,4)", "****"},
        {"STR(-1234,4)", "****"},
        {"STR(1e300)", "**********"},
        {"STR(123456789012,12)", "123456789012"},
        {"STR(1e15,16)", "1000000000000000"},
        {"STR(VAL(' 42.7abc'),5,1)", " 42.7"},
        {"STR(ROUND(1234.5,-2),6)", "  1200"},
        {"STR(INT(-7.9))+STR(ABS(-3),2)", "        -7 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto e = t.Compile(c.expr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Key(*e, t.View(rec)), c.text);
    }
}

// ---- Numeric, date, datetime, integer and logical keys ----

TEST(ExprKeys, WorkedEncodingsOfTheFormat) {
    uint8_t k4[4];
    cbase::EncodeIntegerKey(1, k4);
    EXPECT_EQ(Bytes(k4, k4 + 4), (Bytes{0x80, 0, 0, 1}));
    cbase::EncodeIntegerKey(10248, k4);
    EXPECT_EQ(Bytes(k4, k4 + 4), (Bytes{0x80, 0, 0x28, 0x08}));
    EXPECT_EQ(cbase::DecodeIntegerKey(k4), 10248);
    uint8_t k8[8];
    cbase::EncodeDateKey("19960704", k8);
    EXPECT_EQ(Bytes(k8, k8 + 8), (Bytes{0xC1, 0x42, 0xB1, 0xAE, 0x80, 0, 0, 0}));
    EXPECT_EQ(cbase::DecodeNumericKey(k8), 2450269.0);
    cbase::EncodeDateKey("        ", k8);
    EXPECT_EQ(Bytes(k8, k8 + 8), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ExprKeys, EncodedBytesSortLikeTheValues) {
    const double values[] = {-HUGE_VAL, -1e300, -12345.5, -1, -0.5,    -1e-300, 0,
                             1e-300,    0.5,    1,        2,  12345.5, 1e300,   HUGE_VAL};
    for (size_t i = 0; i + 1 < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_LT(NumKey(values[i]), NumKey(values[i + 1]));
        std::string k = NumKey(values[i]);
        EXPECT_EQ(cbase::DecodeNumericKey(reinterpret_cast<const uint8_t*>(k.data())), values[i]);
    }
    EXPECT_EQ(NumKey(-0.0), NumKey(0.0));
    const int32_t ints[] = {INT32_MIN, -70000, -1, 0, 1, 255, 256, INT32_MAX};
    for (size_t i = 0; i + 1 < std::size(ints); ++i) {
        uint8_t a[4], b[4];
        cbase::EncodeIntegerKey(ints[i], a);
        cbase::EncodeIntegerKey(ints[i + 1], b);
        EXPECT_LT(std::memcmp(a, b, 4), 0) << ints[i];
        EXPECT_EQ(cbase::DecodeIntegerKey(a), ints[i]);
    }
}

TEST(ExprKeys, EachFieldTypeGivesItsKey) {
    Table t;
    t.Add("AMOUNT", 'N', 8)
        .Add("RATIO", 'F', 6)
        .Add("WEIGHT", 'B', 8)
        .Add("PRICE", 'Y', 8)
        .Add("QTY", 'I', 4);
    t.Add("BORN", 'D', 8).Add("NODATE", 'D', 8).Add("STAMP", 'T', 8).Add("FLAG", 'L', 1).Add("NONUM", 'N', 5);
    double weight = 2.25;
    std::string weightBytes(reinterpret_cast<const char*>(&weight), 8);
    std::string price = LE32(323800) + LE32(0); // 32.38 in units of 1/10000
    Bytes rec = t.Record({{"AMOUNT", "  -12.50"},
                          {"RATIO", "  3.5 "},
                          {"WEIGHT", weightBytes},
                          {"PRICE", price},
                          {"QTY", LE32(10248)},
                          {"BORN", "19960704"},
                          {"STAMP", LE32(2450269) + LE32(43200000)},
                          {"FLAG", "T"}});
    struct Case {
        const char* expr;
        char type;
        std::string key;
    } cases[] = {
        {"AMOUNT", 'N', NumKey(-12.5)},
        {"RATIO", 'N', NumKey(3.5)},
        {"WEIGHT", 'N', NumKey(2.25)},
        {"PRICE", 'N', NumKey(32.38)},
        {"NONUM", 'N', NumKey(0)},
        {"QTY", 'I', std::string("\x80\x00\x28\x08", 4)},
        {"BORN", 'D', std::string("\xC1\x42\xB1\xAE\x80\x00\x00\x00", 8)},
        {"NODATE", 'D', NumKey(0)},
        {"BORN+1", 'D', NumKey(2450270)},
        {"1+BORN", 'D', NumKey(2450270)},
        {"NODATE+1", 'D', NumKey(0)},
        {"STAMP", 'T', NumKey(2450269.5)},
        {"STAMP+3600", 'T', NumKey(2450269.5 + 1.0 / 24)},
        {"BORN-{^1996-01-01}", 'N', NumKey(185)},
        {"STAMP-{^1996-07-04 06:00}", 'N', NumKey(6 * 3600)},
        {"QTY+1", 'N', NumKey(10249)},
        {"-AMOUNT*2", 'N', NumKey(25)},
        {"YEAR(BORN)*10000+MONTH(BORN)*100+DAY(STAMP)", 'N', NumKey(19960704)},
        {"FLAG", 'L', "T"},
        {".NOT. FLAG", 'L', "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto e = t.Compile(c.expr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ResultType(), c.type);
        EXPECT_EQ(e->KeyLength(), static_cast<int>(c.key.size()));
        EXPECT_EQ(Hex(Key(*e, t.View(rec))), Hex(c.key));
    }
}

// ---- FOR clauses ----

TEST(ExprLogical, ComparisonsAndConnectives) {
    Table t = CharTable();
    Bytes rec = t.Record(CharRecord());
    Bytes deleted = rec;
    deleted[0] = '*';
    struct Case {
        const char* expr;
        bool live, del; // result on the live record and on the same record marked deleted
    } cases[] = {
        {"TRIM(UPPER(NAME))=='METRE'", true, true},
        {"UPPER(NAME)=='METRE'", false, false}, // == counts the blanks
        {"NAME='Met'", true, true},             // = compares as far as the right side goes
        {"NAME=''", true, true},
        {"'Met'=NAME", false, false},
        {"NAME='Metre     x'", false, false},
        {"NAME<>'Met'", false, false},
        {"NAME!='Mex'", true, true},
        {"NAME#'Mex'", true, true},
        {"ID>'10000' .and. ID<='10001'", true, true},
        {"ID<'10001' .OR. ID>='10002'", false, false},
        {"'et' $ NAME", true, true},
        {"'ET' $ NAME", false, false},
        {"!DELETED()", true, false},
        {".NOT. DELE()", true, false},
        {"DELETED() .OR. FLAG", true, true},
        {"AMOUNT > 12 .AND. AMOUNT < 13", true, true},
        {"BORN = {^1996-07-04} .AND. BORN < {^1996/07/05}", true, true},
        {"EMPTY(NAME) .OR. EMPTY(BORN) .OR. EMPTY(AMOUNT)", false, false},
        {"EMPTY(SUBSTR(TITLE,1,2)) .AND. EMPTY({}) .AND. EMPTY(0) .AND. EMPTY(.F.)", true, true},
        {"IIF(FLAG, 1, 2) = 1", true, true},
        {"1 + 2 * 3 = 7 .AND. (1 + 2) * 3 = 9", true, true},
        {"2^3^2 = 512 .AND. 2**3 = 8 .AND. -2^2 = -4", true, true},
        {"7 % 3 = 1 .AND. -7 % 3 = 2 .AND. 10 / 4 = 2.5", true, true},
        {".T. = .T. .AND. .Y. .AND. !.N. .AND. .F. <> .T.", true, true},
        {".NOT. .T. .OR. .NOT. 1 = 1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto e = t.Compile(c.expr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ResultType(), 'L');
        bool result = !c.live;
        EXPECT_TRUE(e->EvalLogical(t.View(rec), &result));
        EXPECT_EQ(result, c.live);
        result = !c.del;
        EXPECT_TRUE(e->EvalLogical(t.View(deleted), &result));
        EXPECT_EQ(result, c.del);
    }
    bool result = true;
    EXPECT_FALSE(t.Compile("ID")->EvalLogical(t.View(rec), &result))
        << "a character expression is no FOR clause";
}

// ---- NULL and Varchar ----

class ExprNull : public ::testing::Test {
protected:
    ExprNull() {
        t.Add("CITY", 'V', 15, true).Add("CODE", 'C', 5, true).Add("NUM", 'I', 4, true).Add("NAME", 'V', 6);
        t.Close();
    }
    const FieldDesc& F(const char* n) const { return *t.Find(n); }
    // Berlin as a short Varchar value, CODE and NUM set, NAME filling its whole width.
    Bytes Berlin() const {
        Bytes r = t.Record({{"CITY", std::string("Berlin") + std::string(8, ' ') + "\x06"},
                            {"CODE", "AB   "},
                            {"NUM", LE32(7)},
                            {"NAME", "Fulham"}});
        t.SetBit(r, F("CITY").varLenBit);
        return r;
    }
    Table t;
};

TEST_F(ExprNull, NullableFieldsGiveNullKeysOfZeros) {
    Bytes rec = Berlin();
    Bytes nulls = rec;
    t.SetBit(nulls, F("CITY").nullBit);
    t.SetBit(nulls, F("CODE").nullBit);
    t.SetBit(nulls, F("NUM").nullBit);
    struct Case {
        const char* expr;
        bool nullable;
        std::string key, keyWhenNull;
    } cases[] = {
        {"UPPER(city)", true, "BERLIN         ", std::string(15, '\0')},
        {"CITY", true, "Berlin         ", std::string(15, '\0')},
        {"CODE+NAME", true, "AB   Fulham", std::string(11, '\0')},
        {"NUM", true, std::string("\x80\x00\x00\x07", 4), std::string(4, '\0')},
        {"NAME", false, "Fulham", "Fulham"},
        // Trimming gives an empty text for NULL, so such keys have no indicator.
        {"ALLTRIM(UPPER(city))", false, "BERLIN         ", std::string(15, ' ')},
        {"TRIM(CODE)+NAME", false, "ABFulham   ", "Fulham     "},
        {"NVL(CODE,'none ')+NAME", false, "AB   Fulham", "none Fulham"},
        {"NVL(CITY,CODE)", true, "Berlin         ", std::string(15, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto e = t.Compile(c.expr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Nullable(), c.nullable);
        EXPECT_EQ(e->KeyLength(), static_cast<int>(c.key.size()));
        bool isNull = true;
        EXPECT_EQ(Key(*e, t.View(rec), &isNull), c.key);
        EXPECT_FALSE(isNull);
        EXPECT_EQ(Hex(Key(*e, t.View(nulls), &isNull)), Hex(c.keyWhenNull));
        EXPECT_EQ(isNull, c.nullable);
    }
}

// The table's reads and the expressions decode a field's _NullFlags bits the same way, and
// neither reads or writes a bit past the record it is given: a record that ends before its
// _NullFlags reads every bit as clear (no NULL, no shorter Varchar value).
TEST_F(ExprNull, NullFlagsPastTheRecordReadAsClearEverywhere) {
    Bytes rec = Berlin();
    t.SetBit(rec, F("CODE").nullBit);
    const RecordView whole = t.View(rec);
    const size_t end = whole.nullFlags->offset; // the record cut just before _NullFlags
    const RecordView cut{rec.data(), end, whole.nullFlags};
    struct Case {
        const char* field;
        bool nullInWhole;
        std::string wholeText, cutText;
    } cases[] = {
        {"CITY", false, "Berlin", "Berlin        \x06"},
        {"CODE", true, "", "AB   "},
        {"NAME", false, "Fulham", "Fulham"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(cbase::FieldNull(F(c.field), whole), c.nullInWhole);
        EXPECT_FALSE(cbase::FieldNull(F(c.field), cut));
        std::string text;
        cbase::FieldText(F(c.field), whole, text);
        EXPECT_EQ(text, c.wholeText);
        cbase::FieldText(F(c.field), cut, text);
        EXPECT_EQ(text, c.cutText);
        auto e = t.Compile(std::string("ISNULL(") + c.field + ")");
        ASSERT_NE(e, nullptr);
        bool isNull = true;
        EXPECT_TRUE(e->EvalLogical(whole, &isNull));
        EXPECT_EQ(isNull, c.nullInWhole);
        EXPECT_TRUE(e->EvalLogical(cut, &isNull));
        EXPECT_FALSE(isNull);
    }
    EXPECT_EQ(Key(*t.Compile("CITY"), cut), "Berlin        \x06");
    // A write past the record's end changes nothing; within it, the bit.
    Bytes before = rec;
    cbase::SetFieldNull(F("CODE"), cbase::RecordEdit{rec.data(), end, whole.nullFlags}, false);
    EXPECT_EQ(rec, before);
    cbase::SetFieldNull(F("CODE"), cbase::RecordEdit{rec.data(), rec.size(), whole.nullFlags}, false);
    EXPECT_FALSE(cbase::FieldNull(F("CODE"), whole));
}

TEST_F(ExprNull, ForClausesTreatNullAsUnknown) {
    Bytes rec = Berlin();
    Bytes nulls = rec;
    t.SetBit(nulls, F("CITY").nullBit);
    struct Case {
        const char* expr;
        bool onValue, onNull;
    } cases[] = {
        {"ISNULL(CITY)", false, true},       {"CITY = 'B'", true, false},
        {".NOT. CITY = 'B'", false, false},  {"ISNULL(CITY) .OR. CITY = 'B'", true, true},
        {"CITY = 'B' .OR. .T.", true, true}, {"CITY = 'B' .AND. .F.", false, false},
        {"EMPTY(CITY)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto e = t.Compile(c.expr);
        ASSERT_NE(e, nullptr);
        bool r = !c.onValue;
        EXPECT_TRUE(e->EvalLogical(t.View(rec), &r));
        EXPECT_EQ(r, c.onValue);
        r = !c.onNull;
        EXPECT_TRUE(e->EvalLogical(t.View(nulls), &r));
        EXPECT_EQ(r, c.onNull);
    }
}

TEST_F(ExprNull, VarcharLengthByteIsBoundedByTheField) {
    auto e = t.Compile("CITY+'|'");
    Bytes rec = Berlin();
    rec[F("CITY").offset + 14] = 200; // a damaged length byte
    EXPECT_EQ(Key(*e, t.View(rec)), std::string("Berlin") + std::string(8, ' ') + "|" + " ");
    // Without the record's _NullFlags, values are read whole and never NULL.
    RecordView bare{rec.data(), rec.size(), nullptr};
    EXPECT_EQ(Key(*t.Compile("CITY"), bare), std::string("Berlin") + std::string(8, ' ') + "\xC8");
}

// ---- Errors and hostile input ----

TEST(ExprErrors, CompileNamesWhatIsWrong) {
    Table t = CharTable();
    t.Add("NOTES", 'M', 4);
    struct Case {
        const char* expr;
        const char* mentions;
    } cases[] = {
        {"NAMEX", "unknown field NAMEX"},
        {"UPPER(CITY)", "unknown field CITY"},
        {"FROB(NAME)", "unknown function FROB"},
        {"UPPER(NAME", "parenthesis"},
        {"'abc", "not closed"},
        {"", "ends"},
        {"1 +", "ends"},
        {"ID ID", "ID"},
        {"UPPER(AMOUNT)", "UPPER()"},
        {"UPPE(ID, ID)", "UPPER()"},
        {"SUBSTR(ID)", "SUBSTR()"},
        {"SUBSTR(ID, 0, 2)", "SUBSTR()"},
        {"STR(AMOUNT, AMOUNT)", "constant"},
        {"STR(1, 300)", "255"},
        {"ID + AMOUNT", "+"},
        {"ID = 1", "compare"},
        {"ID .AND. .T.", ".AND."},
        {"NOTES", "NOTES"},
        {"{^1996-02-30}", "{^1996-02-30}"},
        {"alias->ID", "->"},
        {"IIF(FLAG, ID, 1)", "IIF()"},
        {"BINTOC(1,3)", "BINTOC()"},
        {"TTOC(BORN)", "TTOC()"},
        {"DTOC(BORN,2)", "format 1"},
        {"SPACE(AMOUNT)", "constant"},
        {"REPLICATE(NAME,10000)", "too long"},
        {"REPLICATE(NAME,-1)", "count of 0 or more"},
        {"SPACE(-3)", "count of 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        std::string error;
        EXPECT_EQ(KeyExpr::Compile(c.expr, t.Resolver(), &error), nullptr);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(ExprErrors, HostileInputIsRefusedOrEvaluatedSafely) {
    Table t = CharTable();
    std::string error;
    const std::string refused[] = {
        std::string(100000, '(') + "ID" + std::string(100000, ')'),
        std::string(200, '(') + "ID" + std::string(200, ')'),
        std::string(300, '-') + "1",
        [] {
            std::string s = "ID";
            for (int i = 0; i < 1000; ++i) s += "+ID";
            return s;
        }(),
        "'" + std::string(5000, 'x') + "'",
    };
    for (const std::string& src : refused) {
        SCOPED_TRACE(src.substr(0, 20));
        EXPECT_EQ(KeyExpr::Compile(src, t.Resolver(), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // A record buffer too short for the fields makes evaluation fail, never read past it.
    auto e = t.Compile("NAME+ID");
    Bytes shortRec(6, ' ');
    uint8_t out[15];
    bool isNull = false;
    EXPECT_FALSE(e->EvalKey(RecordView{shortRec.data(), shortRec.size(), nullptr}, out, &isNull));
    EXPECT_FALSE(e->EvalKey(RecordView{}, out, &isNull));
    // Division by zero and values out of a function's range fail the record rather than
    // producing a key.
    Bytes rec = t.Record({{"AMOUNT", "   12.50"}});
    for (const char* failing : {"AMOUNT/(AMOUNT-12.5)", "CHR(AMOUNT*100)", "BINTOC(AMOUNT*1000,1)"}) {
        SCOPED_TRACE(failing);
        EXPECT_FALSE(t.Compile(failing)->EvalKey(t.View(rec), out, &isNull));
    }
    // Whatever random text compiles also evaluates within its key length.
    uint32_t seed = 12345;
    const char alphabet[] = "IDNAMEBORNFLAGUPPERSTRTRIM()+-*/=<>!#$.,'\"[]{}^0123456789 .T..F..AND..OR.";
    for (int i = 0; i < 5000; ++i) {
        std::string src;
        int n = 1 + i % 40;
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245 + 12345;
            src += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        auto x = KeyExpr::Compile(src, t.Resolver(), &error);
        if (!x) continue;
        std::vector<uint8_t> key(x->KeyLength() + 1, 0xEE);
        x->EvalKey(t.View(rec), key.data(), &isNull);
        EXPECT_EQ(key.back(), 0xEE) << src;
    }
}

// ---- Real FoxPro tables ----

// Reads a table's fields and records as the DBF header describes them; the fields are laid out
// as a made-up table's are, _NullFlags where the header puts it.
class SampleTable {
public:
    explicit SampleTable(const std::string& relPath) {
        std::ifstream in(std::string(QV_SAMPLES_DIR) + "/" + relPath, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), {});
        if (data_.size() < 32) return;
        count_ = U32(4);
        size_t headerLen = U16(8);
        recLen_ = U16(10);
        for (size_t p = 32; p + 32 <= headerLen && data_[p] != 0x0D && data_[p] != 0x0A; p += 32) {
            std::string name(reinterpret_cast<const char*>(&data_[p]),
                             strnlen(reinterpret_cast<const char*>(&data_[p]), 11));
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            char type = static_cast<char>(data_[p + 11]);
            uint16_t len = data_[p + 16];
            if (type == '0')
                layout_.Close(len);
            else
                layout_.Add(name, type, len, (data_[p + 18] & 0x02) != 0);
        }
        start_ = headerLen;
    }
    bool Loaded() const {
        return layout_.FieldCount() > 0 && data_.size() >= start_ + size_t(count_) * recLen_;
    }
    uint32_t Count() const { return count_; }
    // Finds fields by name, also by the long names given here (a database container's mapping).
    cbase::FieldResolver Resolver(std::map<std::string, std::string> longNames = {}) const {
        return layout_.Resolver(std::move(longNames));
    }
    RecordView Record(uint32_t i) const {
        return layout_.View(&data_[start_ + size_t(i) * recLen_], recLen_);
    }

private:
    uint32_t U16(size_t p) const { return data_[p] | data_[p + 1] << 8; }
    uint32_t U32(size_t p) const { return U16(p) | U16(p + 2) << 16; }
    std::vector<uint8_t> data_;
    cbtest::FieldLayout layout_;
    uint32_t count_ = 0, recLen_ = 0;
    size_t start_ = 0;
};

TEST(ExprSamples, ForClausesSelectTheRecordsFoxProIndexed) {
    SampleTable rooms("foxpro2-and-misc/rooms.dbf");
    ASSERT_TRUE(rooms.Loaded());
    // The AUDIO, FILM and MAIN tags hold 13, 6 and 21 keys.
    const std::pair<const char*, int> tags[] = {{"\"AUDIO\"", 13}, {"\"FILM\"", 6}, {"\"MAIN\"", 21}};
    for (const auto& [literal, keys] : tags) {
        SCOPED_TRACE(literal);
        std::string error;
        auto e = KeyExpr::Compile(std::string("TRIM(UPPER(facility))==") + literal, rooms.Resolver(), &error);
        ASSERT_NE(e, nullptr) << error;
        int n = 0;
        for (uint32_t i = 0; i < rooms.Count(); ++i) {
            bool r = false;
            ASSERT_TRUE(e->EvalLogical(rooms.Record(i), &r));
            n += r;
        }
        EXPECT_EQ(n, keys);
    }
}

TEST(ExprSamples, KeysOfRealTags) {
    struct Case {
        const char* table;
        const char* expr;
        uint32_t record;
        int keyLength; // as the tag header gives it, less the NULL indicator
        bool nullable;
        std::string key;
    } cases[] = {
        {"foxpro2-and-misc/rooms.dbf", "roomname", 1, 10, false, "Bay  1    "},
        {"vfp9-northwind/orderdetails.dbf", "STR(orderid)+STR(productid)", 0, 20, false,
         "     10248        11"},
        {"vfp9-northwind/orders.dbf", "orderid", 0, 4, false, std::string("\x80\x00\x28\x08", 4)},
        {"vfp9-northwind/orders.dbf", "orderdate", 0, 8, true,
         std::string("\xC1\x42\xB1\xAE\x80\x00\x00\x00", 8)},
        {"vfp9-northwind/orders.dbf", "customerid", 0, 5, true, "VINET"},
        {"vfp9-northwind/customers.dbf", "UPPER(city)", 0, 15, true, "BERLIN         "},
        {"vfp9-northwind/customers.dbf", "UPPER(companyname)", 1, 40, true,
         "ANA TRUJILLO EMPAREDADOS Y HELADOS      "},
        {"vfp9-northwind/customers.dbf", "UPPER(region)", 0, 15, true, std::string(15, '\0')}, // NULL
        {"vfp9-northwind/territories.dbf", "ALLTRIM(UPPER(territoryid))", 0, 20, false,
         "01581               "},
        {"vfp-foxprodb/contacts.dbf", "contact_type_id", 0, 4, false, std::string("\x80\x00\x00\x02", 4)},
    };
    const std::map<std::string, std::string> longNames = {
        {"COMPANYNAME", "COMPANYNAM"}, {"TERRITORYID", "TERRITORYI"}, {"CONTACT_TYPE_ID", "CONTACT_TY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + ": " + c.expr);
        SampleTable t(c.table);
        ASSERT_TRUE(t.Loaded());
        std::string error;
        auto e = KeyExpr::Compile(c.expr, t.Resolver(longNames), &error);
        ASSERT_NE(e, nullptr) << error;
        EXPECT_EQ(e->KeyLength(), c.keyLength);
        EXPECT_EQ(e->Nullable(), c.nullable);
        EXPECT_EQ(Hex(Key(*e, t.Record(c.record))), Hex(c.key));
    }
}

} // namespace
