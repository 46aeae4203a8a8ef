// The settings store against the platform's initialization-file functions.
#include "app/paths.h"
#include "app/settings.h"
#include "app/trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_dir = fs::temp_directory_path() / ("qv_settings_" + std::to_string(stamp));
        fs::create_directories(m_dir);
        m_file = (m_dir / "QUORVEL.INI").string();
        SetProfileFile(m_file.c_str());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string FileText() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Read(const char* name, int capacity = 100) {
        std::string buffer(static_cast<size_t>(capacity) + 8, 'x');
        EXPECT_EQ(GetProfileText(name, &buffer[0], capacity), 1);
        EXPECT_EQ(buffer[static_cast<size_t>(capacity)], 'x') << "nothing past the capacity";
        return buffer.c_str();
    }

    fs::path m_dir;
    std::string m_file;
};

TEST_F(SettingsStore, AMissingFileOrSettingReadsEmpty) {
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_EQ(Read("Main_DataDir"), "");
    EXPECT_EQ(GetProfileInt("Main_Count"), 0);
    EXPECT_FALSE(fs::exists(m_file)) << "reading creates nothing";
    EXPECT_EQ(FileExists(m_file.c_str()), 0);
}

TEST_F(SettingsStore, FirstWritesCreateTheFileWithTheirSectionAndKeys) {
    EXPECT_EQ(WriteProfileText("Main_RootDir", "C:\\APP\\"), 1);
    EXPECT_EQ(LastProfileWriteError(), 0u) << "the platform stored it";
    EXPECT_EQ(WriteProfileText("Main_DataDir", "C:\\APP\\"), 1);
    EXPECT_EQ(LastProfileWriteError(), 0u);
    EXPECT_EQ(FileExists(m_file.c_str()), 1);
    std::string text = FileText();
    EXPECT_NE(text.find("[Main]"), std::string::npos) << text;
    EXPECT_NE(text.find("RootDir=C:\\APP\\"), std::string::npos) << text;
    EXPECT_NE(text.find("DataDir=C:\\APP\\"), std::string::npos) << text;
    EXPECT_EQ(text.find("[Last]"), std::string::npos) << text;
    EXPECT_EQ(Read("Main_DataDir"), "C:\\APP\\");
    EXPECT_EQ(Read("MAIN_datadir"), "C:\\APP\\") << "names match without regard to case";
}

TEST_F(SettingsStore, UnderscoresAfterTheFirstStayInTheKey) {
    WriteProfileText("Last_Fuel_Economy_Source", "litres per 100 km");
    EXPECT_NE(FileText().find("[Last]"), std::string::npos);
    EXPECT_NE(FileText().find("Fuel_Economy_Source=litres per 100 km"), std::string::npos) << FileText();
    EXPECT_EQ(Read("Last_Fuel_Economy_Source"), "litres per 100 km");
    EXPECT_STREQ(CurrentSettingSection(), "Last");
    EXPECT_STREQ(CurrentSettingKey(), "Fuel_Economy_Source");
}

TEST_F(SettingsStore, ReplacesValuesAndKeepsKeysWrittenEmpty) {
    WriteProfileText("Last_Category", "Length");
    WriteProfileText("Last_Category", "Area");
    EXPECT_EQ(Read("Last_Category"), "Area");
    WriteProfileText("Last_Category", "");
    EXPECT_EQ(Read("Last_Category"), "");
    EXPECT_NE(FileText().find("Category="), std::string::npos) << "the key stays: " << FileText();
}

TEST_F(SettingsStore, CutsALongValueToTheBuffer) {
    std::string name(150, 'n');
    WriteProfileText("Last_Length_Source", name.c_str());
    EXPECT_EQ(Read("Last_Length_Source"), std::string(99, 'n'));
    EXPECT_EQ(Read("Last_Length_Source", 10), std::string(9, 'n'));
    EXPECT_EQ(Read("Last_Length_Source", 1), "");
}

TEST_F(SettingsStore, StoresIntegersAsDecimalText) {
    EXPECT_EQ(WriteProfileInt("Main_Count", -42), 1);
    EXPECT_EQ(LastProfileWriteError(), 0u);
    EXPECT_EQ(GetProfileInt("Main_Count"), -42);
    EXPECT_EQ(Read("Main_Count"), "-42");
}

TEST_F(SettingsStore, ANameWithoutUnderscoreLivesInGeneral) {
    WriteProfileText("Width", "7");
    EXPECT_NE(FileText().find("[General]"), std::string::npos) << FileText();
    EXPECT_EQ(Read("General_Width"), "7");
}

// A write the platform refuses still gives its caller 1, as every write does; the store keeps the
// platform's error for the program, and the next write that is stored clears it.
TEST_F(SettingsStore, ARefusedWriteIsKeptWithThePlatformsErrorAndTheFileStaysAsItWas) {
    const std::string before = "[Main]\r\nDataDir=C:\\DATA\\\r\n";
    // Another program holds this one open and lets no one else write it.
    const std::string held = (m_dir / "HELD.INI").string();
    std::ofstream(held, std::ios::binary) << before;
    HANDLE holder =
        CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::string folder = (m_dir / "FOLDER.INI").string();
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"a file another program lets no one write", held},
        {"a folder in the file's place", folder},
        {"a file in a folder that does not exist", (m_dir / "NONE" / "QUORVEL.INI").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProfileFile(c.path.c_str());
        EXPECT_EQ(WriteProfileText("Main_DataDir", "D:\\OTHER\\"), 1) << "callers get what they always got";
        EXPECT_NE(LastProfileWriteError(), 0u) << "the platform refused it";
        EXPECT_EQ(WriteProfileInt("Main_Count", 7), 1);
        EXPECT_NE(LastProfileWriteError(), 0u);

        SetProfileFile(m_file.c_str());
        EXPECT_EQ(WriteProfileText("Main_DataDir", "C:\\DATA\\"), 1);
        EXPECT_EQ(LastProfileWriteError(), 0u) << "a stored write clears the error";
    }
    CloseHandle(holder);
    std::ifstream in(held, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), before) << "the held file is as it was";
    EXPECT_FALSE(fs::exists(m_dir / "NONE"));
}

// The file's bytes as UTF-16 little-endian text with its byte-order mark.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// C:\Программы\Конвертер\ in UTF-8, and in UTF-16.
const char kCyrillicDir[] = "C:\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B\\"
                            "\xD0\x9A\xD0\xBE\xD0\xBD\xD0\xB2\xD0\xB5\xD1\x80\xD1\x82\xD0\xB5\xD1\x80\\";
const char16_t kCyrillicDir16[] = u"C:\\\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x044B\\"
                                  u"\x041A\x043E\x043D\x0432\x0435\x0440\x0442\x0435\x0440\\";

// A file made by CreateProfileFile is UTF-16 and stays so: a path of letters the code page lacks
// is kept whole, and the program's single-byte texts (Windows-1252 names) read back as written.
TEST_F(SettingsStore, AFileMadeAsUtf16KeepsAnyPathAndTheTextsAsWritten) {
    EXPECT_EQ(CreateProfileFile(), 1);
    EXPECT_EQ(FileText(), "\xFF\xFE");
    EXPECT_EQ(CreateProfileFile(), 0) << "an existing file is never made again";
    EXPECT_EQ(WriteProfilePath("Main_DataDir", kCyrillicDir), 1);
    EXPECT_EQ(LastProfileWriteError(), 0u);
    WriteProfileText("Last_Category", "\xC5ngstr\xF6m units");
    WriteProfileText("Last_\xC5ngstr\xF6m units_Source", "\xE5ngstr\xF6m");

    std::string text = FileText();
    ASSERT_EQ(text.rfind("\xFF\xFE", 0), 0u) << "still UTF-16";
    EXPECT_NE(text.find(Utf16File(kCyrillicDir16).substr(2)), std::string::npos) << "the path whole";
    EXPECT_NE(text.find(Utf16File(u"Category=\x00C5ngstr\x00F6m units").substr(2)), std::string::npos);

    char path[PATH_TEXT_BYTES];
    EXPECT_EQ(GetProfilePath("Main_DataDir", path, sizeof path), 1);
    EXPECT_STREQ(path, kCyrillicDir);
    EXPECT_EQ(Read("Last_Category"), "\xC5ngstr\xF6m units");
    EXPECT_EQ(Read("Last_\xC5ngstr\xF6m units_Source"), "\xE5ngstr\xF6m");
    EXPECT_EQ(Read("Main_DataDir"), "C:\\?????????\\?????????\\") << "a path is no single-byte text";
}

// A file of the ANSI code page, as earlier versions and editors wrote it, reads as before, its
// paths in UTF-8; writing into it keeps its form.
TEST_F(SettingsStore, AnAnsiFileReadsAsBeforeAndStaysAnsi) {
    std::ofstream(m_file, std::ios::binary)
        << "[Main]\r\nDataDir=D:\\Gr\xF6\xDF\x65\\\r\n[Last]\r\nCategory=\xC5ngstr\xF6m\r\n";
    char path[PATH_TEXT_BYTES];
    GetProfilePath("Main_DataDir", path, sizeof path);
    EXPECT_STREQ(path, "D:\\Gr\xC3\xB6\xC3\x9F\x65\\");
    EXPECT_EQ(Read("Last_Category"), "\xC5ngstr\xF6m");
    WriteProfileText("Last_Category", "\xC6ther");
    EXPECT_EQ(FileText().rfind("[Main]", 0), 0u) << "no byte-order mark put in: " << FileText();
    EXPECT_NE(FileText().find("Category=\xC6ther"), std::string::npos) << FileText();
}

// A value read as a path is cut at a character's end, never inside a letter.
TEST_F(SettingsStore, APathTooLongForTheBufferIsCutBetweenLetters) {
    std::ofstream(m_file, std::ios::binary)
        << Utf16File(std::u16string(u"[Main]\r\nDataDir=") + kCyrillicDir16);
    struct Case {
        int capacity;
        std::string read;
    } cases[] = {
        {static_cast<int>(sizeof kCyrillicDir), kCyrillicDir},
        {5, "C:\\"}, // the first letter takes two bytes, so four do not hold it
        {6, "C:\\\xD0\x9F"},
        {1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::string buffer(static_cast<size_t>(c.capacity) + 4, 'x');
        GetProfilePath("Main_DataDir", &buffer[0], c.capacity);
        EXPECT_EQ(std::string(buffer.c_str()), c.read);
        EXPECT_EQ(buffer[static_cast<size_t>(c.capacity)], 'x') << "nothing past the capacity";
    }
}

// The settings file itself may lie in a folder of any name.
TEST_F(SettingsStore, TheFileMayLieInAFolderOfAnyName) {
    const std::string leaf = "\xD0\x9A\xD0\xBE\xD0\xBD\xD0\xB2\xD0\xB5\xD1\x80\xD1\x82\xD0\xB5\xD1\x80";
    fs::create_directory(m_dir / fs::u8path(leaf));
    const std::string file = m_dir.u8string() + "\\" + leaf + "\\QUORVEL.INI";
    SetProfileFile(file.c_str());
    EXPECT_EQ(FileExists(file.c_str()), 0);
    EXPECT_EQ(CreateProfileFile(), 1);
    WriteProfilePath("Main_RootDir", kCyrillicDir);
    EXPECT_EQ(LastProfileWriteError(), 0u);
    EXPECT_EQ(FileExists(file.c_str()), 1);
    EXPECT_TRUE(fs::exists(m_dir / fs::u8path(leaf) / "QUORVEL.INI"));
    char path[PATH_TEXT_BYTES];
    GetProfilePath("Main_RootDir", path, sizeof path);
    EXPECT_STREQ(path, kCyrillicDir);
}

TEST(TraceChannel, DropsTextsWithoutAViewerEvenOverlongOnes) {
    // No window of the viewer's class exists in the test; a text far beyond the channel's and
    // the formatter's limits must neither crash nor overrun.
    std::string path(2000, 'p');
    EXPECT_EQ(Trace("Running from %s\n", path.c_str()), 0);
    EXPECT_EQ(Trace("m_szRootDir=%s\n", "C:\\APP\\"), 0);
}

} // namespace
