// Windows conventions, one by one: the version resource, the manifest and the icon of the
// program file; on every page accelerators that are unique and that Alt+letter presses, a Tab
// order that follows the page's template, and Esc and F1.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "res/resource.h"
#include "res/version.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"

using namespace qvgui;

namespace {

const std::vector<std::string> kTabs = {"Conversion", "Prefixes", "Category Manager", "Unit Manager",
                                        "About"};

std::string ProgramFile() { return BinDir() + "quorvel.exe"; }

std::string VersionString(const std::vector<char>& info, const char* name) {
    char* value = nullptr;
    UINT len = 0;
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &len) || !value)
        return "";
    return value;
}

TEST(Conventions, TheVersionResourceNamesTheProductAndTheProjectVersion) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(ProgramFile().c_str(), &handle);
    ASSERT_GT(size, 0u) << "the program file has no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(ProgramFile().c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(QV_VERSION_MINOR, QV_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(QV_VERSION_MINOR, QV_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, QV_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, QV_VERSION_PATCH));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(VersionString(info, "ProductName"), "Quorvel Converter");
    EXPECT_EQ(VersionString(info, "FileDescription"), "Quorvel Converter");
    EXPECT_EQ(VersionString(info, "FileVersion"), QV_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, "ProductVersion"), QV_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, "OriginalFilename"), "quorvel.exe");
}

// Every file the project ships names its publisher and copyright, with the project's version and
// its own name and kind.
TEST(Conventions, TheProgramTheLibraryAndTheToolNameThePublisherAndTheCopyright) {
    const struct {
        const char* file;
        DWORD type;
        const char* description;
    } kFiles[] = {{"quorvel.exe", VFT_APP, "Quorvel Converter"},
                  {"cbase40.dll", VFT_DLL, "Quorvel Converter table library"},
                  {"cbtool.exe", VFT_APP, "Quorvel Converter table tool"}};
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.file);
        std::string path = BinDir() + f.file;
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(QV_VERSION_MINOR, QV_VERSION_MAJOR));
        EXPECT_EQ(fixed->dwFileType, f.type);
        EXPECT_EQ(VersionString(info, "CompanyName"), QV_COMPANY_NAME);
        EXPECT_EQ(VersionString(info, "LegalCopyright"), QV_LEGAL_COPYRIGHT);
        EXPECT_EQ(VersionString(info, "FileDescription"), f.description);
        EXPECT_EQ(VersionString(info, "ProductName"), "Quorvel Converter");
        EXPECT_EQ(VersionString(info, "FileVersion"), QV_VERSION_TEXT);
        EXPECT_EQ(VersionString(info, "OriginalFilename"), f.file);
    }
    EXPECT_EQ(std::string(QV_LEGAL_COPYRIGHT).rfind("Copyright (C) ", 0), 0u);
    EXPECT_NE(std::string(QV_LEGAL_COPYRIGHT).find(QV_COMPANY_NAME), std::string::npos);
}

// The names of a program file's sections, read from its PE headers. A name longer than the
// header's 8 characters is "/" and its offset in the COFF string table after the symbols.
std::vector<std::string> SectionNames(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    std::vector<std::string> names;
    auto dword = [&bytes](size_t at) {
        return at + 4 <= bytes.size() ? *reinterpret_cast<const DWORD*>(bytes.data() + at) : 0;
    };
    auto word = [&bytes](size_t at) {
        return at + 2 <= bytes.size() ? *reinterpret_cast<const WORD*>(bytes.data() + at) : 0;
    };
    size_t pe = dword(0x3C);
    if (bytes.size() < pe + 24 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return names;
    size_t strings = dword(pe + 12) + static_cast<size_t>(dword(pe + 16)) * 18;
    size_t table = pe + 24 + word(pe + 20);
    for (WORD i = 0; i < word(pe + 6) && table + 40 * (i + 1) <= bytes.size(); ++i) {
        std::string name(bytes.data() + table + 40 * i, strnlen(bytes.data() + table + 40 * i, 8));
        if (name.size() > 1 && name[0] == '/') {
            size_t at = strings + static_cast<size_t>(atol(name.c_str() + 1));
            name = at < bytes.size()
                       ? std::string(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at))
                       : "";
        }
        names.push_back(name);
    }
    return names;
}

// What the folder ships carries no debugging symbols: they are most of a statically linked
// file's size and no use to a user.
TEST(Conventions, TheShippedFilesCarryNoDebuggingSymbols) {
    for (const char* file : {"quorvel.exe", "cbase40.dll", "cbtool.exe"}) {
        SCOPED_TRACE(file);
        std::vector<std::string> sections = SectionNames(BinDir() + file);
        ASSERT_FALSE(sections.empty()) << "not a program file";
        EXPECT_NE(std::find(sections.begin(), sections.end(), ".text"), sections.end());
        for (const std::string& name : sections) EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
    }
}

// The first element <tag ...> of the text whose attributes include the given ones, as text.
std::string Element(const std::string& xml, const std::string& tag, const std::string& attribute = "") {
    for (size_t at = xml.find("<" + tag); at != std::string::npos; at = xml.find("<" + tag, at + 1)) {
        std::string element = xml.substr(at, xml.find('>', at) - at + 1);
        if (attribute.empty() || element.find(attribute) != std::string::npos) return element;
    }
    return "";
}

TEST(Conventions, TheManifestAsksForCommonControls6DpiAwarenessAndNoElevation) {
    HMODULE module = LoadLibraryExA(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)); // RT_MANIFEST
    ASSERT_NE(found, nullptr) << "no manifest for the process";
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    std::string xml(data, SizeofResource(module, found));
    FreeLibrary(module);

    std::string controls = Element(xml, "assemblyIdentity", "name=\"Microsoft.Windows.Common-Controls\"");
    ASSERT_FALSE(controls.empty()) << "no dependency on the common controls";
    EXPECT_NE(controls.find("version=\"6.0.0.0\""), std::string::npos) << controls;
    EXPECT_NE(controls.find("processorArchitecture=\"x86\""), std::string::npos) << controls;
    std::string level = Element(xml, "requestedExecutionLevel");
    EXPECT_NE(level.find("level=\"asInvoker\""), std::string::npos) << level;
    std::string dpi = Element(xml, "dpiAware");
    ASSERT_FALSE(dpi.empty()) << "no DPI awareness";
    size_t text = xml.find(dpi) + dpi.size();
    EXPECT_EQ(xml.substr(text, xml.find('<', text) - text), "true");
}

BOOL CALLBACK FirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    *reinterpret_cast<ULONG_PTR*>(param) = IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0;
    return FALSE;
}

TEST(Conventions, TheProgramsIconIsTheFirstIconOfItsFile) {
    HMODULE module = LoadLibraryExA(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    ULONG_PTR first = 0;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(14), FirstName,
                       reinterpret_cast<LONG_PTR>(&first)); // RT_GROUP_ICON
    FreeLibrary(module);
    // The shell, a shortcut and the uninstall entry show icon index 0: the first group.
    EXPECT_EQ(first, static_cast<ULONG_PTR>(IDI_PROGRAM));
    HICON large = nullptr;
    ASSERT_EQ(ExtractIconExA(ProgramFile().c_str(), 0, &large, nullptr, 1), 1u);
    ICONINFO icon = {};
    ASSERT_TRUE(GetIconInfo(large, &icon));
    BITMAP bm = {};
    GetObject(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    if (icon.hbmColor) DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
    DestroyIcon(large);
}

// The accelerator of a control text: the letter after a single '&', lower case; 0 for none.
char Accelerator(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// Every accelerator a user can press on the page: its buttons and labels, and the sheet's
// buttons.
std::map<char, std::vector<std::string>> PageAccelerators(const App& app) {
    std::map<char, std::vector<std::string>> found;
    std::vector<Control> controls = app.Page().Children();
    for (const Control& c : app.Sheet().Children())
        if (c.Class() == "Button") controls.push_back(c);
    for (const Control& c : controls) {
        if (!c.Visible() || (c.Class() == "Static" && (c.Style() & SS_NOPREFIX))) continue;
        if (c.Class() != "Button" && c.Class() != "Static") continue;
        if (char letter = Accelerator(c.Text())) found[letter].push_back(c.Text());
    }
    return found;
}

// Alt+letter as the keyboard gives it to the focused control: the system character, which the
// sheet's dialog handling turns into a press of the control with that accelerator.
void AltLetter(const App& app, char letter) {
    HWND focus = app.FocusedControl().Hwnd();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(
        PostMessageA(focus, WM_SYSCHAR, static_cast<WPARAM>(letter), static_cast<LPARAM>(1 | (1u << 29))));
    app.Idle();
}

// Each Alt+letter opens the dialog made from the template; it is cancelled again.
void ExpectLettersOpenDialog(const App& app, std::initializer_list<char> letters, int templateId) {
    for (char letter : letters) {
        SCOPED_TRACE(letter);
        AltLetter(app, letter);
        Window dlg = app.WaitDialog(templateId);
        dlg.Click(IDCANCEL);
        EXPECT_TRUE(dlg.WaitClosed());
    }
}

// Alt+letter asks "Are you sure?", answered No.
void ExpectLetterAsksBeforeDeleting(const App& app, char letter) {
    AltLetter(app, letter);
    MsgBox ask = app.WaitMessageBox();
    EXPECT_EQ(ask.Text(), "Are you sure?");
    ask.Press(IDNO);
}

TEST(Conventions, AcceleratorsAreUniqueOnEachPageAndAltLetterPressesThem) {
    App app = App::Start(Fixture("basic"));
    const std::map<std::string, std::set<char>> kExpected = {{"Conversion", {'c', 's'}},
                                                             {"Prefixes", {}},
                                                             {"Category Manager", {'a', 'd', 'r'}},
                                                             {"Unit Manager", {'a', 'e', 'd'}},
                                                             {"About", {}}};
    for (const std::string& tab : kTabs) {
        SCOPED_TRACE(tab);
        app.Tab(tab);
        std::set<char> letters;
        for (const auto& entry : PageAccelerators(app)) {
            EXPECT_EQ(entry.second.size(), 1u)
                << "'" << entry.first << "' is the accelerator of " << ::testing::PrintToString(entry.second);
            letters.insert(entry.first);
        }
        EXPECT_EQ(letters, kExpected.at(tab));
    }

    // Conversion: Alt+C calculates, Alt+S switches the units.
    app.Tab("Conversion");
    app.List(IDC_CATEGORY).Select("Length");
    app.List(IDC_SOURCE).Select("foot");
    app.List(IDC_TARGET).Select("inch");
    app.Focus(IDC_CATEGORY);
    app.ClearTrace();
    AltLetter(app, 'c');
    EXPECT_EQ(app.TraceCount("DoCalculate\n"), 1);
    AltLetter(app, 's');
    EXPECT_EQ(app.List(IDC_SOURCE).SelectedName(), "inch");
    EXPECT_EQ(app.List(IDC_TARGET).SelectedName(), "foot");

    // Category Manager: Alt+A and Alt+R open the name dialog, Alt+D asks before deleting.
    app.Tab("Category Manager");
    app.List(IDC_CATEGORY).SelectIndex(0);
    ExpectLettersOpenDialog(app, {'a', 'r'}, IDD_CATEGORY_NAME);
    ExpectLetterAsksBeforeDeleting(app, 'd');

    // Unit Manager: Alt+A and Alt+E open the unit dialog, Alt+D asks before deleting.
    app.Tab("Unit Manager");
    app.List(IDC_CATEGORY).SelectIndex(0);
    app.List(IDC_UNITS).SelectIndex(0);
    ExpectLettersOpenDialog(app, {'a', 'e'}, IDD_UNIT);
    ExpectLetterAsksBeforeDeleting(app, 'd');
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(Conventions, TabFollowsTheTemplateOnEveryPage) {
    const std::map<std::string, int> kTemplates = {{"Conversion", IDD_CONVERSION},
                                                   {"Prefixes", IDD_PREFIXES},
                                                   {"Category Manager", IDD_CATEGORY_MANAGER},
                                                   {"Unit Manager", IDD_UNIT_MANAGER}};
    App app = App::Start(Fixture("basic"));
    for (const auto& page : kTemplates) {
        SCOPED_TRACE(page.first);
        app.Tab(page.first);
        // The template's controls in its order, those with a tab stop that a user can reach.
        DialogTemplateInfo t = ReadDialogTemplate(ProgramFile(), page.second);
        ASSERT_TRUE(t.found);
        std::vector<int> expected;
        for (int id : t.ids) {
            Control c = app.Item(id);
            if ((c.Style() & WS_TABSTOP) && c.Visible() && c.Enabled()) expected.push_back(id);
        }
        ASSERT_FALSE(expected.empty());
        app.Focus(expected.front());
        std::vector<int> visited = {app.FocusedControl().Id()};
        // Round the whole sheet once: the page's controls, the sheet's buttons and its tabs.
        for (int i = 0; i < 12 && visited.size() < expected.size(); ++i) {
            app.Key(VK_TAB);
            for (const Window& w : app.OtherWindows()) MsgBox(w).Press(IDOK);
            Control focus = app.FocusedControl();
            if (GetParent(focus.Hwnd()) == app.Page().Hwnd()) visited.push_back(focus.Id());
        }
        EXPECT_EQ(visited, expected);
    }
    app.Exit();
}

TEST(Conventions, EscAndF1WorkOnEveryPage) {
    for (const std::string& tab : kTabs) {
        SCOPED_TRACE(tab);
        App app = App::Start(Fixture("basic").Without("quorvel.htm"));
        app.Tab(tab);
        app.ClearTrace();
        app.Key(VK_F1);
        EXPECT_EQ(app.Trace().size(), 1u);
        EXPECT_EQ(app.Trace().front().rfind("Help context 0x2000", 0), 0u);
        // No help file here: the message, then Esc ends the program from the page.
        MsgBox box = app.WaitMessageBox();
        EXPECT_EQ(box.Text(), "Failed to launch help.");
        box.Press(IDOK);
        app.Esc();
        EXPECT_EQ(app.ExitCode(), 0);
    }
}

} // namespace
