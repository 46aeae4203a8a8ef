// A data folder (DataDir) whose name has letters outside the code page (Windows-1252 here), as
// QUORVEL.INI in UTF-16 names it: the program converts with the tables there and stores a unit
// in them, which cbtool and python3-dbf read back; its messages show such paths whole; a
// settings file of the code page, as earlier versions wrote it, keeps working.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/conversion_page.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

// Данные Łódź: Cyrillic and Polish letters, with a blank.
const std::wstring kDataLeaf = L"\x0414\x0430\x043D\x043D\x044B\x0435 \x0141\x00F3\x0064\x017A";

std::wstring IniWithDataDir(const std::wstring& dataDir) {
    return L"[Main]\r\nRootDir={dir}\r\nDataDir=" + dataDir + L"\r\n";
}

std::wstring WithoutLineFeeds(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\n') out += c;
    return out;
}

std::string StoredAmount(const std::vector<OutsideRecord>& records, const std::string& name) {
    for (const OutsideRecord& r : records)
        if (!r.deleted && TrimRight(r["NAME"]) == name) return TrimRight(r["QTYSTRING"]);
    return "";
}

TEST(DataFolders, TheTablesInAFolderOfAnyNameAreReadWrittenAndReadBack) {
    App app = App::Start(
        Fixture("basic").WideTablesIn(kDataLeaf).WideIni(IniWithDataDir(L"{dir}" + kDataLeaf + L"\\")));
    const std::wstring tables = Widen(app.Dir().Path()) + kDataLeaf + L"\\";
    ASSERT_FALSE(app.Dir().Exists("UNIT.DBF")) << "the tables lie only in the data folder";
    EXPECT_TRUE(app.OtherWindows().empty()) << "a message box or dialog came up";

    app.List(IDC_CATEGORY).Select("Length");
    PickUnits(app, "mile", "meter");
    EnterQuantity(app, "2");
    EXPECT_EQ(Result(app), "3218.688");
    app.Tab("Unit Manager");
    app.List(IDC_CATEGORY).Select("Length");
    AddUnit(app, "furlong (test)", "201.168");
    EXPECT_GE(app.List(IDC_UNITS).IndexOf("furlong (test)"), 0);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);

    // The settings file is as it was, UTF-16 and naming the folder whole.
    IniFile ini = app.Ini();
    EXPECT_TRUE(ini.Utf16());
    EXPECT_EQ(ini.GetWide("Main", "DataDir"), tables);
    // The tables read back: the engine's check through cbtool named with the folder's full
    // name, and python3-dbf.
    for (const char* table : {"UNIT.DBF", "CATEGORY.DBF"}) {
        SCOPED_TRACE(table);
        std::string out;
        EXPECT_EQ(
            RunTool(L"\"" + Widen(BinDir()) + L"cbtool.exe\" check \"" + tables + Widen(table) + L"\"", &out),
            0)
            << out;
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(StoredAmount(ReadOutside(app, "UNIT.DBF"), "furlong (test)"), "2.011680000000000E+002");
}

// What start-up says of a data folder it cannot use names the folder with every letter.
TEST(DataFolders, MessagesShowSuchAFolderWhole) {
    const std::wstring letters(244, L'\x0416'); // Ж
    const struct {
        const char* what;
        const char* shot;
        FolderPlan plan;
        std::wstring dataDir; // "{dir}" for the program's folder
        std::wstring message;
    } kCases[] = {
        {"a table missing there", "DataFolders-missing-table",
         Fixture("basic").WideTablesIn(kDataLeaf).Without("UNIT.DBF"), L"{dir}" + kDataLeaf + L"\\",
         L"Cannot open the table {dir}" + kDataLeaf + L"\\UNIT.DBF."},
        {"a folder too long", "DataFolders-long-folder", Fixture("basic"), L"C:\\" + letters + L"\\",
         L"The data folder (DataDir) has a path of 248 characters, more than this program can use (at most "
         L"247, with a backslash at its end):\n\nC:\\" +
             letters + L"\\\n\nSet DataDir in {dir}QUORVEL.INI to a folder with a shorter path."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FolderPlan plan = c.plan;
        App app = App::Start(plan.WideIni(IniWithDataDir(c.dataDir)));
        const std::wstring dir = Widen(app.Dir().Path());
        std::wstring expected = c.message;
        for (size_t at; (at = expected.find(L"{dir}")) != std::wstring::npos;) expected.replace(at, 5, dir);
        MsgBox box = app.WaitMessageBox();
        std::wstring text = box.WideText();
        EXPECT_EQ(WithoutLineFeeds(text).rfind(WithoutLineFeeds(expected), 0), 0u) << Narrow(text);
        Screenshot(c.shot);
        box.Press(IDOK);
        EXPECT_TRUE(app.WaitEnded());
        EXPECT_EQ(app.ExitCode(), 1);
    }
}

// A settings file of the code page, as earlier versions and editors wrote it, still names a data
// folder with the code page's own letters.
TEST(DataFolders, ASettingsFileOfTheCodePageKeepsWorking) {
    const std::string leaf = "Gr\xF6\xDF\x65 \xC6";
    App app = App::Start(
        Fixture("basic").TablesIn(leaf).Ini("[Main]\r\nRootDir={dir}\r\nDataDir={dir}" + leaf + "\\\r\n"));
    EXPECT_FALSE(app.Ini().Utf16());
    EXPECT_TRUE(app.OtherWindows().empty()) << "a message box or dialog came up";
    app.List(IDC_CATEGORY).Select("Length");
    PickUnits(app, "mile", "meter");
    app.Tab("Prefixes");
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    // What the page remembered went into the file in its own form.
    IniFile ini = app.Ini();
    EXPECT_FALSE(ini.Utf16());
    EXPECT_EQ(ini.Get("Main", "DataDir"), app.Dir().Path() + leaf + "\\");
    EXPECT_EQ(ini.Get("Last", "Length_Source"), "mile");
}

// cbtool works on tables in a folder of any name, named on its command line: it makes them there,
// checks, rebuilds an index and lists them, and names a missing one.
TEST(DataFolders, CbtoolWorksOnTablesInAFolderOfAnyName) {
    std::shared_ptr<qvgui::Folder> folder = qvgui::Folder::Create(Fixture(""));
    const std::wstring tables = Widen(folder->Path()) + kDataLeaf;
    ASSERT_TRUE(CreateDirectoryW(tables.c_str(), nullptr));
    const std::wstring tool = L"\"" + Widen(BinDir()) + L"cbtool.exe\" ";
    const struct {
        const char* what;
        std::wstring args;
        int code;
        std::string output; // what the output holds
    } kRuns[] = {
        {"create-catalogue",
         L"create-catalogue \"" + Widen(WindowsPath(QV_FOLDERS_CSV)) + L"\" \"" + tables + L"\"", 0, ""},
        {"check", L"check \"" + tables + L"\\UNIT.DBF\"", 0, ""},
        {"reindex", L"reindex \"" + tables + L"\\CATEGORY.DBF\"", 0, ""},
        {"dump", L"dump \"" + tables + L"\\CATEGORY.DBF\" --tag NAME", 0, "100,Length"},
        {"a missing table", L"check \"" + tables + L"\\NONE.DBF\"", 1, "NONE.DBF"},
    };
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.what);
        std::string out;
        EXPECT_EQ(RunTool(tool + r.args, &out), r.code) << out;
        if (r.output.empty())
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(r.output), std::string::npos) << out;
    }
    EXPECT_TRUE(GetFileAttributesW((tables + L"\\UNIT.CDX").c_str()) != INVALID_FILE_ATTRIBUTES);
}

} // namespace
