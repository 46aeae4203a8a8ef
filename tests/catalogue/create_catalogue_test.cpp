// cbtool create-catalogue: the CSV reader, and the tables it builds read back through the engine.
#include "tools/cbtool/create_catalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/schema.h"
#include "cbase/cbase.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    // The counter is shared by the whole process, so two folders made within one clock tick, such
    // as a and b in the rebuilding test, still get different names. The clock stamp tells one run
    // from another.
    TempDir() {
        static std::atomic<int> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::temp_directory_path() /
                ("qv_create_catalogue_" + std::to_string(stamp) + "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    // The error_code overload reports a failed removal through ec instead of throwing, since an
    // exception leaving a destructor would end the test program. The tests declare a Table after
    // its TempDir, so the table is closed before its folder is removed.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

// Binary mode keeps the line ends exactly as the test spells them; text mode on Windows would
// write "\n" as "\r\n". The stream closes on return, so the file is complete before
// CreateCatalogue opens it.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty string, not an error. The callers therefore also
// check a size or the number of files, because two missing files would compare equal.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char kHeader[] = "category,unit,amount,hidden,definition\n";

// Builds the tables from a source text in a fresh folder; the folder lives as long as the test.
bool Build(const TempDir& dir, const std::string& source, std::string* error) {
    // The source has a fixed name, so a second Build in the same folder replaces it and adds no
    // file. The test of refused rows relies on that when it counts the files.
    WriteFile(dir.path() / "catalogue.csv", source);
    return CreateCatalogue((dir.path() / "catalogue.csv").string(), dir.str(), error);
}

// One table opened through the engine, read in the order of a tag (or record order).
class Table {
public:
    // d4init has to prepare c4_ before d4open uses it. If opening fails, d4_ is null, so each test
    // asserts d4() before it reads anything. No index is opened separately: the tags come with the
    // table.
    explicit Table(const fs::path& path) {
        d4init(&c4_);
        d4_ = d4open(&c4_, path.string().c_str());
    }
    ~Table() {
        if (d4_) d4close(d4_);
    }
    DATA4* d4() const { return d4_; }

    // The text has the field's full width, trailing blanks included, which is why the expected
    // values go through Pad. Copying it into a string keeps it valid after the move to another
    // record.
    std::string Field(const char* name) const { return f4memo_str(d4field(d4_, name)); }

    // The given fields of every record, joined with '|', in the order of `tag` (none: records).
    std::vector<std::string> Rows(const char* tag, const std::vector<const char*>& fields) {
        // A null tag selects record order. The selection and the position at the end of the table
        // remain after the return, so a test that seeks afterwards selects its tag again.
        d4tag_select(d4_, tag ? d4tag(d4_, tag) : nullptr);
        std::vector<std::string> rows;
        // d4skip past the last record returns a nonzero code, which ends the walk. An error on the
        // way ends it too, and then shows as missing rows in the comparison.
        for (int rc = d4top(d4_); rc == 0 && !d4eof(d4_); rc = d4skip(d4_, 1)) {
            std::string row;
            // The separator depends on the row being empty so far. That works even for a blank
            // first field, because Field returns its blanks: a blank one-character field gives " "
            // and the next one still gets its '|'.
            for (const char* f : fields) row += (row.empty() ? "" : "|") + Field(f);
            rows.push_back(row);
        }
        return rows;
    }

private:
    // d4_ was opened through this object, so c4_ has to stay alive until the destructor has closed
    // the table.
    CODE4 c4_;
    DATA4* d4_ = nullptr;
};

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count, which std::string refuses with an exception.
std::string Pad(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// ---- The CSV reader ----

TEST(CatalogueCsv, ReadsQuotedFieldsAndBothLineEnds) {
    const std::string text = std::string(kHeader) + "Length,\"mil (thou)\",0.0000254,Y,0.001 inch\r\n"
                                                    "\n"
                                                    "Length,\"point (DTP, 1/72 inch)\",,,\"1|72 inch\"\n"
                                                    "\"Odd \"\"quoted\"\" name\",\"two\nlines\",=abc,y,\n"
                                                    "Empty,,,,";
    std::vector<CatalogueRow> rows;
    std::string error;
    ASSERT_TRUE(ParseCatalogueCsv(text, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].unit, "mil (thou)");
    EXPECT_EQ(rows[0].hidden, "Y");
    // This is the last field before "\r\n", so it also shows that the carriage return is not taken
    // into the text.
    EXPECT_EQ(rows[0].definition, "0.001 inch");
    EXPECT_EQ(rows[1].line, 4); // the empty line 3 is skipped
    EXPECT_EQ(rows[1].unit, "point (DTP, 1/72 inch)");
    EXPECT_EQ(rows[1].amount, "");
    EXPECT_EQ(rows[2].category, "Odd \"quoted\" name");
    EXPECT_EQ(rows[2].unit, "two\nlines");
    // The reader hands on the '=' as it stands. It is dropped later, when the tables are built:
    // there "=abc" is stored as "abc".
    EXPECT_EQ(rows[2].amount, "=abc");
    EXPECT_EQ(rows[3].line, 7); // the quoted line break counts
    EXPECT_EQ(rows[3].category, "Empty");
    // The text stops right after the last comma, and the empty field behind it still counts as the
    // fifth.
    EXPECT_EQ(rows[3].definition, "");
}

TEST(CatalogueCsv, RefusesMalformedText) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"no header", "Length,meter,1,N,m\n", "line 1: the first line must be"},
        {"other header", "category,unit,amount,hide,definition\n", "line 1: the first line must be"},
        {"empty file", "", "line 1: the first line must be"},
        {"too few fields", std::string(kHeader) + "Length,meter,1,N\n", "line 2: 4 fields, expected 5"},
        {"too many fields", std::string(kHeader) + "L,m,1,N,m,x\n", "line 2: 6 fields, expected 5"},
        {"open quote", std::string(kHeader) + "L,\"m,1,N,m\n", "line 2: a quoted field has no closing"},
        {"text after quote", std::string(kHeader) + "L,\"m\"x,1,N,m\n", "line 2: text follows a closing"},
        {"stray quote", std::string(kHeader) + "L\n\nL,m\"x,1,N,m\n", "line 4: a quote inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CatalogueRow> rows;
        std::string error;
        EXPECT_FALSE(ParseCatalogueCsv(c.text, &rows, &error));
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the expected text. What follows it, such as the details of the header, is
        // left open.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// ---- The tables ----

const char kFixture[] = "category,unit,amount,hidden,definition\n"
                        "Length,meter,1,N,m\n"
                        "Length,mile,1609.344,,mile\n"
                        "Speed,knot,0.5144444444444445,Y,knot\n"
                        "Length,Foot,0.3048,y,foot\n"
                        "Length,foot,=1.6093440000000001E+03,N,\n"
                        "Empty,,,,\n"
                        "Length,blank,,N,\n"
                        "Length,text,=abc,N,\n"
                        "area,acre,4046.8564224,N,\n"
                        "area,zero,0,N,\n"
                        "area,negative,-1,N,\n";

TEST(CreateCatalogue, WritesTheCategoryTable) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(Build(dir, kFixture, &error)) << error;
    Table t(dir.path() / "CATEGORY.DBF");
    ASSERT_NE(t.d4(), nullptr);
    EXPECT_EQ(f4len(d4field(t.d4(), "ID")), 3);
    EXPECT_EQ(f4len(d4field(t.d4(), "NAME")), 29);
    // IDs in the order the categories first appear; a category may have no units.
    EXPECT_EQ(t.Rows(nullptr, {"ID", "NAME"}),
              (std::vector<std::string>{"100|" + Pad("Length", 29), "101|" + Pad("Speed", 29),
                                        "102|" + Pad("Empty", 29), "103|" + Pad("area", 29)}));
    // The NAME tag lists without regard to case, as the list boxes sort.
    EXPECT_EQ(t.Rows("NAME", {"ID"}), (std::vector<std::string>{"103", "102", "100", "101"}));
    // IDs are given out in ascending order as categories appear, so the ID tag yields the same
    // order as the records.
    EXPECT_EQ(t.Rows("ID", {"ID"}), (std::vector<std::string>{"100", "101", "102", "103"}));
    // The key expression is what puts "area" first. By plain character codes a lower-case 'a'
    // comes after every capital letter, and "area" would stand behind "Speed".
    EXPECT_STREQ(t4expr(d4tag(t.d4(), "NAME")), "UPPER(NAME)");
}

// Unit IDs count up from 10000 in the order of the source rows, across categories. The row
// "Empty,,,," declares a category only and uses no number: "foot" before it is 10004 and "blank"
// after it is 10005. An empty hidden flag, as on "mile", is stored as N, while a lower-case y is
// kept.
TEST(CreateCatalogue, WritesTheUnitTable) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(Build(dir, kFixture, &error)) << error;
    Table t(dir.path() / "UNIT.DBF");
    ASSERT_NE(t.d4(), nullptr);
    struct Width {
        const char* field;
        int len;
    } widths[] = {{"ID", 5}, {"CATEGORY", 29}, {"CATID", 3}, {"NAME", 29}, {"QTYSTRING", 22}, {"HIDE", 1}};
    // QTYSTRING is exactly as wide as a positive amount in the program's notation: 17 characters
    // for "1.609344000000000" and 5 for "E+003" make 22. A minus sign makes it one too long.
    for (const Width& w : widths) EXPECT_EQ(f4len(d4field(t.d4(), w.field)), w.len) << w.field;

    // An empty amount is stored as blanks and stays distinct from the amount 0, which is written
    // out as 0.000000000000000E+000.
    const std::string blank22(22, ' ');
    EXPECT_EQ(t.Rows(nullptr, {"ID", "CATID", "CATEGORY", "NAME", "QTYSTRING", "HIDE"}),
              (std::vector<std::string>{
                  "10000|100|" + Pad("Length", 29) + "|" + Pad("meter", 29) + "|1.000000000000000E+000|N",
                  "10001|100|" + Pad("Length", 29) + "|" + Pad("mile", 29) + "|1.609344000000000E+003|N",
                  "10002|101|" + Pad("Speed", 29) + "|" + Pad("knot", 29) + "|5.144444444444445E-001|Y",
                  "10003|100|" + Pad("Length", 29) + "|" + Pad("Foot", 29) + "|3.048000000000000E-001|y",
                  "10004|100|" + Pad("Length", 29) + "|" + Pad("foot", 29) + "|1.6093440000000001E+03|N",
                  "10005|100|" + Pad("Length", 29) + "|" + Pad("blank", 29) + "|" + blank22 + "|N",
                  "10006|100|" + Pad("Length", 29) + "|" + Pad("text", 29) + "|" + Pad("abc", 22) + "|N",
                  "10007|103|" + Pad("area", 29) + "|" + Pad("acre", 29) + "|4.046856422400000E+003|N",
                  "10008|103|" + Pad("area", 29) + "|" + Pad("zero", 29) + "|0.000000000000000E+000|N",
                  // the program's own text of -1 cut to the field, which still reads -1
                  "10009|103|" + Pad("area", 29) + "|" + Pad("negative", 29) + "|-1.000000000000000E+00|N"}));
}

TEST(CreateCatalogue, UnitTagsKeepCategoriesTogetherInNameOrder) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(Build(dir, kFixture, &error)) << error;
    Table t(dir.path() / "UNIT.DBF");
    ASSERT_NE(t.d4(), nullptr);
    // CATID is always three characters wide, so it can stand in front of the name without a
    // separator and the keys of one category lie side by side: "100BLANK", "100FOOT" and so on,
    // then "101KNOT".
    EXPECT_STREQ(t4expr(d4tag(t.d4(), "CATID_NAME")), "CATID+UPPER(NAME)");
    // Foot and foot have equal keys and stand in record order; then the other categories.
    EXPECT_EQ(t.Rows("CATID_NAME", {"ID"}),
              (std::vector<std::string>{"10005", "10003", "10004", "10000", "10001", "10006", "10002",
                                        "10007", "10009", "10008"}));
    // A 3-character seek finds a category's first unit.
    d4tag_select(t.d4(), d4tag(t.d4(), "CATID_NAME"));
    // The key sought is shorter than the tag's keys, and d4seek compares character keys over the
    // length given. "101" therefore stops at the first key that begins with it, "101KNOT".
    ASSERT_EQ(d4seek(t.d4(), "101"), 0);
    EXPECT_EQ(t.Field("NAME"), Pad("knot", 29));
    EXPECT_NE(d4seek(t.d4(), "102"), 0); // the category without units
    d4tag_select(t.d4(), d4tag(t.d4(), "ID"));
    // d4seek searches the selected tag, so the ID tag had to be selected first. Under CATID_NAME,
    // "10004" would be compared with category numbers and names.
    ASSERT_EQ(d4seek(t.d4(), "10004"), 0);
    EXPECT_EQ(t.Field("NAME"), Pad("foot", 29));
}

// The tables hold the schema's fields, in its order, and its tags, which are what the pages and
// the tests' own table builders take the tables to be.
TEST(CreateCatalogue, TheTablesFollowTheSchema) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(Build(dir, kFixture, &error)) << error;
    const struct Expected {
        const char* table;
        const FIELD4INFO* fields;
        int fieldCount;
        const TAG4INFO* tags;
        int tagCount;
    } tables[] = {
        {"CATEGORY.DBF", schema::kCategoryFields, schema::kCategoryFieldCount, schema::kCategoryTags,
         schema::kCategoryTagCount},
        {"UNIT.DBF", schema::kUnitFields, schema::kUnitFieldCount, schema::kUnitTags, schema::kUnitTagCount},
    };
    for (const Expected& e : tables) {
        SCOPED_TRACE(e.table);
        Table t(dir.path() / e.table);
        ASSERT_NE(t.d4(), nullptr);
        // A differing count has to stop the test here, because the loop below indexes both the
        // table's fields and the schema's array up to this count.
        ASSERT_EQ(d4num_fields(t.d4()), e.fieldCount);
        for (int j = 0; j < e.fieldCount; ++j) {
            // d4field_j counts fields from 1, the schema's array from 0.
            FIELD4* f = d4field_j(t.d4(), j + 1);
            EXPECT_STREQ(f4name(f), e.fields[j].name);
            EXPECT_EQ(f4type(f), e.fields[j].type) << e.fields[j].name;
            EXPECT_EQ(f4len(f), e.fields[j].len) << e.fields[j].name;
        }
        int tags = 0;
        // Passing null gives the first tag and a null result ends the walk. The count matters
        // beside the lookups by name below: those find a tag that is absent, but would not notice
        // an extra one.
        for (TAG4* tag = d4tag_next(t.d4(), nullptr); tag; tag = d4tag_next(t.d4(), tag)) ++tags;
        EXPECT_EQ(tags, e.tagCount);
        for (int j = 0; j < e.tagCount; ++j) {
            TAG4* tag = d4tag(t.d4(), e.tags[j].name);
            ASSERT_NE(tag, nullptr) << e.tags[j].name;
            EXPECT_STREQ(t4expr(tag), e.tags[j].expr);
            // Both sides are reduced to unique or not, so the particular nonzero codes they use do
            // not have to agree.
            EXPECT_EQ(t4unique(tag) != 0, e.tags[j].unique != 0) << e.tags[j].name;
        }
    }
}

TEST(CreateCatalogue, RebuildingGivesTheSameFilesApartFromTheHeaderDate) {
    TempDir a, b;
    std::string error;
    ASSERT_TRUE(Build(a, kFixture, &error)) << error;
    ASSERT_TRUE(Build(b, kFixture, &error)) << error;
    for (const char* name : {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX"}) {
        SCOPED_TRACE(name);
        std::string x = ReadBytes(a.path() / name), y = ReadBytes(b.path() / name);
        // A DBF header starts with 32 bytes, so anything shorter is no table. The check also
        // catches a file that could not be read, and it keeps the replacement below within the
        // string.
        ASSERT_GT(x.size(), 32u);
        if (std::string(name).find(".DBF") != std::string::npos) {
            // Two builds on either side of midnight would differ here. Three bytes are replaced by
            // three, so all later positions stay comparable.
            x.replace(1, 3, "YMD"); // the date of last change, bytes 1 to 3 of the header
            y.replace(1, 3, "YMD");
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents of both
        // files.
        EXPECT_TRUE(x == y);
    }
}

// Negative amounts are not refused as such; the fixture's -1 is accepted. Cutting
// "-1.609344000000000E+003" to 22 characters would leave the exponent +00 and change the value to
// about -1.6, so -1609.344 is refused, whereas -1 loses just a zero of its exponent.
TEST(CreateCatalogue, RefusesBadRowsAndLeavesTheFolderAsItWas) {
    const std::string long30(30, 'x');
    struct Case {
        const char* what;
        std::string row;
        const char* error;
    } cases[] = {
        {"unit name over 29", "Length," + long30 + ",1,N,m\n", "line 3: the name '"},
        {"category name over 29", long30 + ",meter,1,N,m\n", "line 3: the name '"},
        {"empty category", ",meter,1,N,m\n", "line 3: the category is empty"},
        {"line break in a name", "Length,\"a\nb\",1,N,m\n", "line 3: a name holds a line break"},
        {"amount no number", "Length,x,abc,N,\n", "line 3: the amount 'abc' is not a decimal"},
        {"amount hex", "Length,x,0x10,N,\n", "line 3: the amount '0x10' is not a decimal"},
        {"amount trailing text", "Length,x,1 m,N,\n", "line 3: the amount '1 m' is not a decimal"},
        {"amount negative", "Length,x,-1609.344,N,\n", "line 3: the amount '-1609.344' does not fit"},
        {"amount too large", "Length,x,1e999,N,\n", "line 3: the amount '1e999' is out of the range"},
        {"amount too small", "Length,x,1e-999,N,\n", "line 3: the amount '1e-999' is out of the range"},
        {"verbatim too long", "Length,x,=" + std::string(23, '1') + ",N,\n", "line 3: the verbatim"},
        {"hidden too long", "Length,x,1,YES,\n", "line 3: the hidden flag 'YES'"},
        {"declaration with amount", "Length,,1,,\n", "line 3: a row without a unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(Build(dir, kFixture, &error)) << error;
        std::vector<std::string> before;
        for (const char* name : {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX"})
            before.push_back(ReadBytes(dir.path() / name));

        EXPECT_FALSE(Build(dir, std::string(kHeader) + "Length,meter,1,N,m\n" + c.row, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        std::vector<std::string> after;
        for (const char* name : {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX"})
            after.push_back(ReadBytes(dir.path() / name));
        EXPECT_TRUE(before == after);
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 5u); // the source and the four tables: no temporary file left
    }
}

// The optional columns: UNIT.DBF gains OFFSET and RECIPROCAL, after the schema's other fields,
// only when a row uses them; rows may leave the two columns out.
TEST(CreateCatalogue, WritesTheScaleFieldsWhenARowUsesThem) {
    // The seven-column header allows rows of five or seven fields. The "mile" and "km/L" rows
    // leave the last two out and are stored like rows that have them empty.
    const std::string header = std::string("category,unit,amount,hidden,definition,offset,reciprocal\n");
    struct Case {
        const char* what;
        std::string source;
        bool scales;
    } cases[] = {
        {"five columns", kFixture, false},
        {"columns present, all empty", header + "Length,meter,1,N,m,,\nLength,mile,1609.344,N,mile\n", false},
        {"an offset and a flag",
         header +
             "Temperature,kelvin,1,N,K,,\nTemperature,degree Fahrenheit,0.5555555555555556,N,tempF,459.67,\n"
             "Temperature,negative,1,N,x,-459.67,N\nFuel economy,km/L,1,N,km/liter\n"
             "Fuel economy,L/100 km,100,N,liter/100km,,Y\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(Build(dir, c.source, &error)) << error;
        Table t(dir.path() / "UNIT.DBF");
        ASSERT_NE(t.d4(), nullptr);
        // The choice depends on the values in the rows, not on the header: the second case has
        // both columns, but no row fills them, and it expects the plain fields.
        const FIELD4INFO* fields = c.scales ? schema::kUnitScaleFields : schema::kUnitFields;
        int count = c.scales ? schema::kUnitScaleFieldCount : schema::kUnitFieldCount;
        ASSERT_EQ(d4num_fields(t.d4()), count);
        for (int j = 0; j < count; ++j) {
            EXPECT_STREQ(f4name(d4field_j(t.d4(), j + 1)), fields[j].name);
            EXPECT_EQ(f4len(d4field_j(t.d4(), j + 1)), fields[j].len);
        }
        // Without scale values the table has no OFFSET or RECIPROCAL field, so there is nothing to
        // read back.
        if (!c.scales) continue;
        // OFFSET is 23 wide, one more than QTYSTRING, so a negative value keeps its whole exponent
        // and a positive one ends in a blank. An empty flag stays blank and is not turned into N,
        // unlike the hidden flag.
        EXPECT_EQ(t.Rows(nullptr, {"NAME", "OFFSET", "RECIPROCAL"}),
                  (std::vector<std::string>{Pad("kelvin", 29) + "|" + std::string(23, ' ') + "| ",
                                            Pad("degree Fahrenheit", 29) + "|4.596700000000000E+002 | ",
                                            Pad("negative", 29) + "|-4.596700000000000E+002|N",
                                            Pad("km/L", 29) + "|" + std::string(23, ' ') + "| ",
                                            Pad("L/100 km", 29) + "|" + std::string(23, ' ') + "|Y"}));
    }
}

// The reciprocal flag is stricter than the hidden flag, which accepts a lower-case y. An offset
// beyond the range of a double gets the same message as one that is no number, whereas amounts
// have a message of their own for that.
TEST(CreateCatalogue, RefusesBadScaleColumns) {
    const std::string header = "category,unit,amount,hidden,definition,offset,reciprocal\n";
    struct Case {
        const char* what;
        std::string source;
        const char* error;
    } cases[] = {
        {"offset no number", header + "T,x,1,N,x,abc,\n", "line 2: the offset 'abc' is not a decimal"},
        {"offset too large", header + "T,x,1,N,x,1e999,\n", "line 2: the offset '1e999' is not a decimal"},
        {"flag neither Y nor N", header + "T,x,1,N,x,,y\n", "line 2: the reciprocal flag 'y'"},
        {"declaration with offset", header + "T,,,,,1,\n", "line 2: a row without a unit"},
        {"six fields", header + "T,x,1,N,x,1\n", "line 2: 6 fields, expected 5 or 7"},
        {"columns in another order", "category,unit,amount,hidden,definition,reciprocal,offset\n",
         "line 1: the first line must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string error;
        EXPECT_FALSE(Build(dir, c.source, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(CreateCatalogue, ReportsAMissingSourceOrFolder) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(CreateCatalogue((dir.path() / "none.csv").string(), dir.str(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    WriteFile(dir.path() / "catalogue.csv", kFixture);
    // The source can be read this time, so the failure comes from the folder: CreateCatalogue
    // expects it to exist and does not make it.
    EXPECT_FALSE(
        CreateCatalogue((dir.path() / "catalogue.csv").string(), (dir.path() / "missing").string(), &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // The command form reports through its return value; a single argument gives 2.
    EXPECT_EQ(CreateCatalogueCommand({"only-one"}), 2);
}

} // namespace
