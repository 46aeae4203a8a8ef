#include "app/paths.h"

#include "base/utf8.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest path the wide functions take, terminator included.
const DWORD kWidePathChars = 32768;

// The wide text in the ANSI code page. False when a character has no spelling there; `out` then
// holds the text with the code page's default character in its place.
bool ToAnsi(const wchar_t* wide, std::string& out) {
    // A UTF-8 code page spells every character, and takes neither the flag nor the question.
    bool utf8 = GetACP() == CP_UTF8;
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* ask = utf8 ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        out.clear();
        return false;
    }
    out.assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide, -1, &out[0], n, nullptr, ask);
    out.resize(static_cast<size_t>(n) - 1);
    return !usedDefault;
}

// The short form of a path that exists, empty when there is none.
std::wstring ShortForm(const wchar_t* path) {
    std::vector<wchar_t> shortPath(kWidePathChars);
    DWORD n = GetShortPathNameW(path, shortPath.data(), kWidePathChars);
    if (n == 0 || n >= kWidePathChars) return std::wstring();
    return std::wstring(shortPath.data(), n);
}

// The path in the form the ANSI code page spells (ProgramLocation), in UTF-8.
std::string SpelledForm(const std::wstring& path) {
    std::string spelt;
    if (ToAnsi(path.c_str(), spelt)) return Utf8FromWide(path.c_str());
    std::wstring shortPath = ShortForm(path.c_str());
    if (!shortPath.empty() && ToAnsi(shortPath.c_str(), spelt)) return Utf8FromWide(shortPath.c_str());
    return Utf8FromWide(path.c_str());
}

// The folder of a program path, with its trailing backslash.
std::string FolderOf(std::string path) {
    path.resize(strlen(StripFileName(&path[0], 1)));
    return path;
}

} // namespace

int FindProgramFolder(ProgramLocation* location, char* message, size_t capacity) {
    std::vector<wchar_t> module(kWidePathChars);
    DWORD n = GetModuleFileNameW(nullptr, module.data(), kWidePathChars);
    module[n < kWidePathChars ? n : kWidePathChars - 1] = L'\0';
    const std::wstring wide(module.data());

    ProgramLocation found;
    found.program = Utf8FromWide(wide.c_str());
    found.folder = FolderOf(found.program);
    found.spelledProgram = SpelledForm(wide);
    found.spelledFolder = FolderOf(found.spelledProgram);
    if (!FolderFits(found.folder.c_str())) {
        LongFolderMessage(message, capacity, "The program's folder", found.folder.c_str(),
                          "Move the program to a folder with a shorter path.");
        return 0;
    }
    *location = found;
    return 1;
}

std::string AnsiText(const char* utf8) {
    std::string ansi;
    ToAnsi(WideFromUtf8(utf8).c_str(), ansi);
    return ansi;
}

int FileExists(const char* path) {
    if (!path) return 0;
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}
