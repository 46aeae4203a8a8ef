// Tables in folders of any name: the engine takes UTF-8 paths, and under Windows they reach the
// system whole, letters outside the ANSI code page included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/unit/cbase_testutil.h"

namespace {

namespace fs = std::filesystem;
using cbtest::TempDir;

// Folder names in UTF-8, each with letters that Windows-1252 lacks but one.
const struct {
    const char* what;
    const char* name;
} kFolders[] = {
    {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B"},
    {"Polish", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},
    {"Windows-1252 letters", "Gr\xC3\xB6\xC3\x9F\x65"},
    {"Chinese", "\xE5\x8D\x95\xE4\xBD\x8D"},
    {"beyond the first plane", "units \xF0\x9F\x93\x8F"},
};

// Creates the unit table in the folder, adds one unit and closes it: the code of the first step
// that fails, 0 when all did.
int WriteOneUnit(const std::string& path) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = cbtest::CreateUnitTable(&c4, path);
    if (!d4) return code4error(&c4);
    int rc = d4append_start(d4, 0);
    d4blank(d4);
    if (rc == 0) rc = f4assign(d4field(d4, "ID"), "10001");
    if (rc == 0) rc = f4assign(d4field(d4, "NAME"), "meter");
    if (rc == 0) rc = d4append(d4);
    int closed = d4close(d4);
    return rc ? rc : closed;
}

TEST(EnginePaths, ATableInAFolderOfAnyNameIsCreatedReadAndChecked) {
    for (const auto& folder : kFolders) {
        SCOPED_TRACE(folder.what);
        TempDir dir;
        const fs::path wide = dir.Dir() / fs::u8path(folder.name);
        ASSERT_TRUE(fs::create_directory(wide));
        const std::string table = dir.Dir().u8string() + "/" + folder.name + "/UNIT.DBF";

        ASSERT_EQ(WriteOneUnit(table), 0);
        // The files carry the folder's real name: nothing was spelt another way.
        EXPECT_TRUE(fs::exists(wide / "UNIT.DBF"));
        EXPECT_TRUE(fs::exists(wide / "UNIT.CDX"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Dir()), fs::directory_iterator()), 1);

        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, table.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4top(d4), 0);
        EXPECT_EQ(std::string(f4str(d4field(d4, "NAME"))).substr(0, 5), "meter");
        EXPECT_EQ(d4check(d4, nullptr, nullptr), 0) << code4error_text(&c4);
        EXPECT_EQ(d4close(d4), 0);
    }
}

TEST(EnginePaths, AMissingTableIsNamedAsNotFound) {
    TempDir dir;
    const std::string missing = dir.Dir().u8string() + "/" + kFolders[0].name + "/UNIT.DBF";
    CODE4 c4;
    d4init(&c4);
    EXPECT_EQ(d4open(&c4, missing.c_str()), nullptr);
    EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_MISSING) << code4error_text(&c4);
    EXPECT_EQ(std::string(code4error_text(&c4)).rfind("UNIT.DBF", 0), 0u) << code4error_text(&c4);
}

#ifdef _WIN32
// A caller that spells its paths in the ANSI code page (Windows-1252 here) still finds its
// tables: bytes that are not UTF-8 are read in that code page.
TEST(EnginePaths, APathInTheAnsiCodePageStillOpens) {
    TempDir dir;
    ASSERT_TRUE(fs::create_directory(dir.Dir() / fs::u8path("Gr\xC3\xB6\xC3\x9F\x65")));
    const std::string utf8 = dir.Dir().u8string() + "\\Gr\xC3\xB6\xC3\x9F\x65\\UNIT.DBF";
    ASSERT_EQ(WriteOneUnit(utf8), 0);
    const std::string ansi = dir.Dir().u8string() + "\\Gr\xF6\xDF\x65\\UNIT.DBF";
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4open(&c4, ansi.c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    EXPECT_EQ(d4close(d4), 0);
}
#endif

} // namespace
