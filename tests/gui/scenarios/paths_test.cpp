// The program's folder and its data folder at the limits of the program's paths, and a program
// folder whose name the code page cannot spell.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

const int kPrefixesField = 1006;

std::string WithoutLineFeeds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\n') out += c;
    return out;
}

// What start-up says of a folder whose files' paths would not fit.
std::string LongFolderMessage(const std::string& what, const std::string& folder, const std::string& remedy) {
    return what + " has a path of " + std::to_string(folder.size()) +
           " characters, more than this program can use (at most 247, with a backslash at its end):\n\n" +
           folder + "\n\n" + remedy;
}

// Answers the start-up message, which must show the whole path broken onto lines that keep the
// box within the screen, and checks that the program then ends without writing the settings file.
void ExpectToldAndEnded(const App& app, const std::string& path, const std::string& message,
                        const std::string& iniBefore) {
    MsgBox box = app.WaitMessageBox();
    EXPECT_EQ(box.Caption(), "quorvel");
    EXPECT_EQ(box.Buttons(), (std::vector<int>{IDOK}));
    std::string text = box.Text();
    EXPECT_EQ(WithoutLineFeeds(text), WithoutLineFeeds(message)) << text;
    // The path alone is wider than the screen, so it must have been broken.
    EXPECT_EQ(text.find(path), std::string::npos) << text;
    RECT r;
    ASSERT_TRUE(GetWindowRect(box.Hwnd(), &r));
    EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    box.Press(IDOK);
    EXPECT_TRUE(app.WaitEnded()) << "the program went on after the message";
    EXPECT_TRUE(app.OtherWindows().empty());
    EXPECT_EQ(app.ExitCode(), 1);
    if (iniBefore.empty())
        EXPECT_FALSE(app.Dir().Exists("QUORVEL.INI"));
    else
        EXPECT_EQ(app.Dir().Read("QUORVEL.INI"), iniBefore);
}

TEST(Paths, AProgramFolderThatFitsRunsAndOneCharacterMoreIsToldWhole) {
    // 247 characters and PREFIXES.TXT make 259, the most a path may have.
    App fits = App::Start(Fixture("basic").PathLength(247).Prefixes("k kilo\r\n"));
    EXPECT_EQ(fits.Sheet().Caption(), "Quorvel Converter");
    EXPECT_EQ(fits.Ini().Get("Main", "RootDir"), fits.Dir().Path());
    EXPECT_EQ(fits.Ini().Get("Main", "DataDir"), fits.Dir().Path());
    fits.Tab("Prefixes");
    EXPECT_EQ(fits.Edit(kPrefixesField).Text(), "k kilo\r\n");
    fits.Exit();
    EXPECT_EQ(fits.ExitCode(), 0);

    // No tables: the tools that make them cannot write there either, and the program stops
    // before it would look for them.
    App app = App::Start(Fixture("").PathLength(248));
    ASSERT_EQ(app.Dir().Path().size(), 248u);
    ExpectToldAndEnded(app, app.Dir().Path(),
                       LongFolderMessage("The program's folder", app.Dir().Path(),
                                         "Move the program to a folder with a shorter path."),
                       "");
}

TEST(Paths, ADataFolderTooLongIsToldWholeWithTheSettingsFileToChange) {
    // 300 characters: far beyond what the table paths can hold.
    const std::string dataDir = "C:\\" + std::string(255, 'd') + "\\" + std::string(41, 'e');
    ASSERT_EQ(dataDir.size(), 300u);
    App app = App::Start(Fixture("basic").Ini("[Main]\r\nRootDir={dir}\r\nDataDir=" + dataDir + "\r\n"));
    std::string before = app.Dir().Read("QUORVEL.INI");
    ExpectToldAndEnded(app, dataDir,
                       LongFolderMessage("The data folder (DataDir)", dataDir,
                                         "Set DataDir in " + app.Dir().Path() +
                                             "QUORVEL.INI to a folder with a shorter path."),
                       before);
}

TEST(Paths, AProgramFolderTheCodePageCannotSpellIsUsedThroughItsShortName) {
    // Under Wine every long name has a short one, so the program runs from it; a system without
    // short names gets a message at start-up instead, which Wine cannot show.
    App app = App::Start(Fixture("basic").WideLeaf(kCyrillicLeaf).Prefixes("k kilo\r\n"));
    ASSERT_FALSE(app.Dir().WidePath().empty());
    EXPECT_EQ(app.Sheet().Caption(), "Quorvel Converter");
    std::vector<std::string> trace = app.Trace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "Running from " + app.Dir().ProgramPath() + "\n");
    EXPECT_EQ(trace[1], "m_szRootDir=" + app.Dir().Path() + "\n");
    EXPECT_EQ(app.Dir().Path().find('?'), std::string::npos) << app.Dir().Path();
    // The settings file lies in the folder, and names it so that it can be opened again.
    IniFile ini = app.Ini();
    EXPECT_EQ(ini.Get("Main", "RootDir"), app.Dir().Path());
    EXPECT_EQ(ini.Get("Main", "DataDir"), app.Dir().Path());
    app.Tab("Prefixes");
    EXPECT_EQ(app.Edit(kPrefixesField).Text(), "k kilo\r\n");
    // The tables were found: the Conversion page lists the fixture's first category.
    app.Tab("Conversion");
    EXPECT_FALSE(app.List(IDC_CATEGORY).Names().empty());
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);

    // A second start reads the settings it wrote, and the category it remembered.
    std::string remembered = app.Ini().Get("Last", "Category");
    ASSERT_NE(remembered, "");
    App again = App::Start(app.SharedDir());
    EXPECT_EQ(again.Sheet().Caption(), "Quorvel Converter");
    EXPECT_EQ(again.List(IDC_CATEGORY).SelectedName(), remembered);
    EXPECT_EQ(again.Ini().Get("Main", "DataDir"), app.Dir().Path());
    again.Exit();
    EXPECT_EQ(again.ExitCode(), 0);
}

} // namespace
