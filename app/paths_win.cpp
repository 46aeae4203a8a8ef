#include "app/paths.h"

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
    if (n <= 0) return false;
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

} // namespace

int FindProgramFolder(char* program, char* folder, char* message, size_t capacity) {
    std::vector<wchar_t> module(kWidePathChars);
    DWORD n = GetModuleFileNameW(nullptr, module.data(), kWidePathChars);
    module[n < kWidePathChars ? n : kWidePathChars - 1] = L'\0';

    // 1. The path as the code page spells it, else its short form.
    std::string path;
    if (!ToAnsi(module.data(), path)) {
        std::wstring shortPath = ShortForm(module.data());
        std::string spelt;
        if (shortPath.empty() || !ToAnsi(shortPath.c_str(), spelt)) {
            StripFileName(&path[0], 1);
            snprintf(message, capacity,
                     "The program's folder has a name with characters that this system's code page "
                     "cannot spell (shown as ?), and it has no short name to use instead:\n\n%s\n\n"
                     "Move the program to a folder whose name has none of them.",
                     path.c_str());
            return 0;
        }
        path = spelt;
    }

    // 2. Its folder, and the room left in it for the program's files.
    std::string dir = path;
    dir.resize(strlen(StripFileName(&dir[0], 1)));
    if (!FolderFits(dir.c_str())) {
        LongFolderMessage(message, capacity, "The program's folder", dir.c_str(),
                          "Move the program to a folder with a shorter path.");
        return 0;
    }
    snprintf(program, PATH_BYTES, "%s", path.c_str());
    snprintf(folder, PATH_BYTES, "%s", dir.c_str());
    return 1;
}

int FileExists(const char* path) {
    if (!path) return 0;
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return 0;
    _lclose(file);
    return 1;
}
