// JoinPath, StripFileName and the setting-name split.
#include "app/paths.h"
#include "app/settingname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(JoinPath, InsertsOneBackslashBetweenDirectoryAndName) {
    struct Case {
        const char* directory;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\APP\\", "QUORVEL.INI", "C:\\APP\\QUORVEL.INI"},
        {"D:\\DATA", "UNIT.DBF", "D:\\DATA\\UNIT.DBF"},
        {"C:", "X", "C:\\X"},
        {"", "UNIT.DBF", "UNIT.DBF"},
        {nullptr, "UNIT.DBF", "UNIT.DBF"},
        {"D:\\DATA", "\\UNIT.DBF", "D:\\DATA\\UNIT.DBF"},
        {"D:\\DATA\\", "\\UNIT.DBF", "D:\\DATA\\\\UNIT.DBF"},
        {"D:\\DATA", "", "D:\\DATA\\"},
        {"D:\\DATA", nullptr, "D:\\DATA\\"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        char dest[PATH_BYTES] = "garbage";
        EXPECT_EQ(JoinPath(dest, c.directory, c.name), 1);
        EXPECT_STREQ(dest, c.joined);
    }
}

TEST(JoinPath, WorksInPlaceAndRefusesANullDestination) {
    char dir[PATH_BYTES] = "C:\\APP";
    EXPECT_EQ(JoinPath(dir, dir, "QUORVEL.INI"), 1);
    EXPECT_STREQ(dir, "C:\\APP\\QUORVEL.INI");
    EXPECT_EQ(JoinPath(nullptr, "C:\\APP", "X"), 0);
}

TEST(JoinPath, CutsAPathThatDoesNotFit) {
    std::string longDir = "C:\\" + std::string(250, 'd');
    char dest[PATH_BYTES + 8];
    memset(dest, 'x', sizeof dest);
    EXPECT_EQ(JoinPath(dest, longDir.c_str(), "CATEGORY.DBF", PATH_BYTES), 1);
    EXPECT_EQ(strlen(dest), size_t{PATH_BYTES - 1});
    EXPECT_EQ(std::string(dest), (longDir + "\\CATEGORY.DBF").substr(0, PATH_BYTES - 1));
    EXPECT_EQ(dest[PATH_BYTES], 'x') << "nothing is written past the capacity";

    char tiny[4];
    EXPECT_EQ(JoinPath(tiny, "C:\\APP", "X", sizeof tiny), 1);
    EXPECT_STREQ(tiny, "C:\\");
}

TEST(StripFileName, CutsBackToTheDirectory) {
    struct Case {
        const char* path;
        int keep;
        const char* stripped;
    } cases[] = {
        {"C:\\APP\\PROG.EXE", 1, "C:\\APP\\"},
        {"C:\\APP\\PROG.EXE", 0, "C:\\APP"},
        {"C:\\PROG.EXE", 1, "C:\\"},
        {"C:\\PROG.EXE", 0, "C:"},
        {"C:PROG.EXE", 1, "C"},
        {"C:PROG.EXE", 0, "C"},
        {"\\\\SERVER\\SHARE\\Q.EXE", 1, "\\\\SERVER\\SHARE\\"},
        {"\\PROG.EXE", 1, "\\"},
        {"C:\\APP\\", 1, "C:\\APP\\"},
        {"PROG.EXE", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.keep ? " keep" : " drop"));
        char path[PATH_BYTES];
        strcpy(path, c.path);
        EXPECT_EQ(StripFileName(path, c.keep), path);
        EXPECT_STREQ(path, c.stripped);
    }
    EXPECT_EQ(StripFileName(nullptr, 1), nullptr);
}

TEST(SettingName, SplitsAtTheFirstUnderscore) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
    } cases[] = {
        {"Main_DataDir", "Main", "DataDir"},
        {"Main_RootDir", "Main", "RootDir"},
        {"Last_Category", "Last", "Category"},
        {"Last_Fuel_Economy_Source", "Last", "Fuel_Economy_Source"},
        {"Last__Source", "Last", "_Source"},
        {"Width", "General", "Width"},
        {"Last_", "Last", ""},
        {"_Key", "", "Key"},
        {"", "General", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char section[100], key[100];
        SplitSettingName(c.name, section, sizeof section, key, sizeof key);
        EXPECT_STREQ(section, c.section);
        EXPECT_STREQ(key, c.key);
    }
}

TEST(SettingName, CutsPartsThatDoNotFit) {
    char section[8], key[8];
    memset(key, 'x', sizeof key);
    SplitSettingName("SectionTooLong_KeyTooLongToo", section, sizeof section, key, 6);
    EXPECT_STREQ(section, "Section");
    EXPECT_STREQ(key, "KeyTo");
    EXPECT_EQ(key[6], 'x');
    SplitSettingName(nullptr, section, sizeof section, key, sizeof key);
    EXPECT_STREQ(section, "General");
    EXPECT_STREQ(key, "");
}

TEST(FolderFits, LeavesRoomForTheLongestFileNameWithinTwoHundredFiftyNineCharacters) {
    // A folder of n characters in all, its ending backslash included when it has one.
    auto folder = [](size_t n, bool backslash) {
        std::string f = "C:\\" + std::string(n - 3 - (backslash ? 1 : 0), 'a');
        return backslash ? f + "\\" : f;
    };
    struct Case {
        std::string folder;
        int fits;
    } cases[] = {
        {"", 1},
        {"C:\\APP\\", 1},
        {"D:\\DATA", 1},
        {folder(247, true), 1},
        {folder(248, true), 0},
        {folder(246, false), 1}, // JoinPath adds the backslash
        {folder(247, false), 0},
        {folder(300, false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.size());
        EXPECT_EQ(FolderFits(c.folder.c_str()), c.fits);
        // What the program would open there: a path that fits exactly when the folder does.
        char joined[PATH_BYTES * 2];
        JoinPath(joined, c.folder.c_str(), "PREFIXES.TXT", sizeof joined);
        EXPECT_EQ(strlen(joined) <= PATH_BYTES - 1, c.fits == 1) << joined;
    }
    EXPECT_EQ(FolderFits(nullptr), 0);
}

std::string Repeat(const std::string& text, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) out += text;
    return out;
}

// A folder in UTF-8 of n characters in all: "C:\", then the letter again and again, then the
// backslash when asked for.
std::string LetterFolder(size_t n, const std::string& letter, bool backslash) {
    std::string f = "C:\\" + Repeat(letter, n - 3 - (backslash ? 1 : 0));
    return backslash ? f + "\\" : f;
}

TEST(FolderFits, CountsTheCharactersOfAUtf8PathNotItsBytes) {
    const std::string cyrillic = "\xD0\x96", euro = "\xE2\x82\xAC", beyond = "\xF0\x9F\x93\x8F";
    struct Case {
        const char* what;
        std::string folder;
        int fits;
    } cases[] = {
        {"247 two-byte letters' worth", LetterFolder(247, cyrillic, true), 1},
        {"248 characters", LetterFolder(248, cyrillic, true), 0},
        {"246 three-byte letters' worth, no backslash", LetterFolder(246, euro, false), 1},
        {"247 without a backslash", LetterFolder(247, euro, false), 0},
        // A character beyond the first plane takes two of the 259: C:\x, 121 of them and the
        // backslash make 247; C:\, 122 of them and the backslash 248.
        {"two units each", "C:\\x" + Repeat(beyond, 121) + "\\", 1},
        {"one unit too many", "C:\\" + Repeat(beyond, 122) + "\\", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FolderFits(c.folder.c_str()), c.fits);
    }
}

TEST(LongFolderMessage, CountsCharacters) {
    std::string path = LetterFolder(300, "\xC5\x81", false);
    ASSERT_EQ(path.size(), 3u + 2 * 297);
    std::vector<char> out(2048);
    LongFolderMessage(out.data(), out.size(), "The data folder", path.c_str(), "Choose a shorter one.");
    EXPECT_EQ(std::string(out.data()),
              "The data folder has a path of 300 characters, more than this program can use "
              "(at most 247, with a backslash at its end):\n\n" +
                  path + "\n\nChoose a shorter one.");
}

TEST(LongFolderMessage, ShowsTheWholePathItsLengthAndWhatToDo) {
    std::string path = "C:\\" + std::string(297, 'd');
    std::vector<char> out(1024);
    LongFolderMessage(out.data(), out.size(), "The data folder", path.c_str(), "Choose a shorter one.");
    EXPECT_EQ(std::string(out.data()),
              "The data folder has a path of 300 characters, more than this program can use "
              "(at most 247, with a backslash at its end):\n\n" +
                  path + "\n\nChoose a shorter one.");
    // A short buffer gets a cut, terminated text.
    char small[16];
    LongFolderMessage(small, sizeof small, "The data folder", path.c_str(), "Choose a shorter one.");
    EXPECT_EQ(std::string(small), "The data folder");
}
