// Start-up and shutdown of the real program: the settings file, the data directory, and
// what happens when a table cannot be opened.
#include <gtest/gtest.h>

#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

const std::vector<std::string> kFirstRunKeys = {"Main/RootDir", "Main/DataDir"};

TEST(Startup, FirstRunWritesExactlyRootDirAndDataDir) {
    App app = App::Start(Fixture("basic"));
    EXPECT_EQ(app.Sheet().Caption(), "Quorvel Converter");
    // The file exists as soon as the sheet shows: start-up writes it before opening the tables,
    // which it found in the program's folder.
    IniFile ini = app.Ini();
    EXPECT_EQ(ini.Keys(), kFirstRunKeys);
    EXPECT_EQ(ini.Get("Main", "RootDir"), app.Dir().Path());
    EXPECT_EQ(ini.Get("Main", "DataDir"), app.Dir().Path());
    std::vector<std::string> trace = app.Trace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "Running from " + app.Dir().ProgramPath() + "\n");
    EXPECT_EQ(trace[1], "m_szRootDir=" + app.Dir().Path() + "\n");
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(app.Ini().Keys(), kFirstRunKeys); // leaving with Exit saves nothing
}

TEST(Startup, AnExistingSettingsFileIsLeftAsItIs) {
    // RootDir names another folder, as after the program was moved; the comment, the spacing
    // and the Last section must all survive the run.
    const std::string ini = "; kept as written\r\n[Main]\r\nRootDir=C:\\ELSEWHERE\\\r\nDataDir={dir}\r\n\r\n"
                            "[Last]\r\nCategory=Weight\r\nWeight_Source=gram\r\n";
    App app = App::Start(Fixture("basic").Ini(ini));
    std::string before = app.Dir().Read("QUORVEL.INI");
    app.Sheet();
    app.Exit();
    EXPECT_EQ(app.Dir().Read("QUORVEL.INI"), before);
    EXPECT_EQ(app.Ini().Get("Main", "RootDir"), "C:\\ELSEWHERE\\");
}

TEST(Startup, AMovedProgramKeepsItsFirstSettings) {
    App first = App::Start(Fixture("basic"));
    std::string oldDir = first.Dir().Path();
    first.Exit();
    std::string written = first.Dir().Read("QUORVEL.INI");

    // The whole folder moves, tables included; DataDir still names the old place, so the
    // tables are not found there and the program says so and ends.
    first.Dir().MoveTo("moved");
    App moved = App::Start(first.SharedDir());
    MsgBox box = moved.WaitMessageBox();
    EXPECT_NE(box.Text().find(oldDir + "UNIT.DBF"), std::string::npos) << box.Text();
    box.Press(IDOK);
    ASSERT_TRUE(moved.WaitEnded());
    EXPECT_EQ(moved.Dir().Read("QUORVEL.INI"), written);
    EXPECT_EQ(moved.Ini().Get("Main", "RootDir"), oldDir);
}

TEST(Startup, DataDirWorksWithAndWithoutItsTrailingBackslash) {
    for (const char* dataDir : {"{dir}data", "{dir}data\\"}) {
        SCOPED_TRACE(dataDir);
        // The tables lie only in data\, neither beside the program nor in the working folder.
        App app = App::Start(Fixture("basic").TablesIn("data").Ini(
            std::string("[Main]\r\nRootDir={dir}\r\nDataDir=") + dataDir + "\r\n"));
        ASSERT_FALSE(app.Dir().Exists("UNIT.DBF"));
        EXPECT_EQ(app.Sheet().Caption(), "Quorvel Converter");
        EXPECT_TRUE(app.OtherWindows().empty()) << "a message box or dialog came up";
        app.Exit();
        EXPECT_EQ(app.ExitCode(), 0);
    }
}

// A settings file that names no RootDir has not been started from yet (the zip carries one with
// only the first conversion): the program adds its folder as RootDir, and as DataDir where the
// file names none, and keeps everything else the file holds.
TEST(Startup, ASettingsFileWithoutARootDirGetsTheProgramsFolderAndKeepsTheRest) {
    const struct {
        const char* name;
        const char* ini;
        const char* tablesIn;
        std::vector<std::string> keys;
        std::string dataDir; // "{dir}" is the program's folder
        const char* category;
    } kCases[] = {
        {"only the first conversion",
         "; kept\r\n[Last]\r\nCategory=Weight\r\n",
         "",
         {"Last/Category", "Main/RootDir", "Main/DataDir"},
         "{dir}",
         "Weight"},
        {"a data folder of its own",
         "[Main]\r\nDataDir={dir}data\\\r\n",
         "data",
         {"Main/DataDir", "Main/RootDir"},
         "{dir}data\\",
         "Fuel_Economy"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FolderPlan plan = Fixture("basic").Ini(c.ini);
        if (*c.tablesIn) plan.TablesIn(c.tablesIn);
        App app = App::Start(plan);
        EXPECT_TRUE(app.OtherWindows().empty()) << "a message box or dialog came up";
        EXPECT_EQ(app.List(1005).SelectedName(), c.category);
        IniFile ini = app.Ini();
        EXPECT_EQ(ini.Keys(), c.keys);
        EXPECT_EQ(ini.Get("Main", "RootDir"), app.Dir().Path());
        std::string dataDir = c.dataDir;
        dataDir.replace(0, 5, app.Dir().Path());
        EXPECT_EQ(ini.Get("Main", "DataDir"), dataDir);
        app.Exit();
        EXPECT_EQ(app.ExitCode(), 0);
    }
}

TEST(Startup, ATableThatCannotBeOpenedGivesOneMessageAndAnOrderlyEnd) {
    const std::string ini = "[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n";
    const struct {
        const char* name;
        FolderPlan plan;
        const char* file;
    } kCases[] = {
        {"UNIT.DBF missing", Fixture("basic").Ini(ini).Without("UNIT.DBF"), "UNIT.DBF"},
        {"CATEGORY.DBF missing", Fixture("basic").Ini(ini).Without("CATEGORY.DBF"), "CATEGORY.DBF"},
        {"UNIT.DBF not a table", Fixture("basic").Ini(ini).File("UNIT.DBF", "not a table at all"),
         "UNIT.DBF"},
        {"data directory missing",
         Fixture("basic").Ini("[Main]\r\nRootDir={dir}\r\nDataDir={dir}nowhere\\\r\n"), "UNIT.DBF"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        App app = App::Start(c.plan);
        std::string before = app.Dir().Read("QUORVEL.INI");
        MsgBox box = app.WaitMessageBox();
        EXPECT_EQ(box.Caption(), "quorvel");
        EXPECT_NE(box.Text().find(c.file), std::string::npos) << box.Text();
        EXPECT_EQ(box.Buttons(), (std::vector<int>{IDOK}));
        box.Press(IDOK);
        EXPECT_TRUE(app.WaitEnded()) << "the program went on after the message";
        EXPECT_TRUE(app.OtherWindows().empty());
        EXPECT_EQ(app.ExitCode(), 1); // an orderly end, not a crash
        EXPECT_EQ(app.Dir().Read("QUORVEL.INI"), before);
    }
}

TEST(Startup, ALongProgramPathCutsTheStartupTraceAndNothingElse) {
    // 240 characters: the program's own paths all fit in 259, but "Running from " and the
    // program file's path do not fit in a trace text of 255.
    App app = App::Start(Fixture("basic").PathLength(240));
    ASSERT_EQ(app.Dir().Path().size(), 240u);
    EXPECT_EQ(app.Sheet().Caption(), "Quorvel Converter");
    std::vector<std::string> trace = app.Trace();
    ASSERT_GE(trace.size(), 2u);
    std::string running = "Running from " + app.Dir().ProgramPath() + "\n";
    ASSERT_GT(running.size(), 255u);
    EXPECT_EQ(trace[0], running.substr(0, 255));
    EXPECT_EQ(trace[1], "m_szRootDir=" + app.Dir().Path() + "\n");
    EXPECT_EQ(app.Ini().Get("Main", "DataDir"), app.Dir().Path());
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(Startup, WithoutATraceWindowTheProgramRunsAsWithOne) {
    App app = App::Start(Fixture("basic").NoTraceWindow());
    for (const std::string& tab : app.Tabs()) {
        app.Tab(tab);
        EXPECT_EQ(app.CurrentTab(), tab);
    }
    EXPECT_TRUE(app.OtherWindows().empty());
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

} // namespace
