#include "ui/htmlhelp_win.h"

#include <htmlhelp.h>

#include "base/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef HWND(WINAPI* HtmlHelpFn)(HWND, LPCWSTR, UINT, DWORD_PTR);

HtmlHelpFn g_htmlHelp = nullptr;

// Help windows belong to the library; they are closed before the process ends, while the
// library is still loaded.
void CloseHelpWindows() {
    if (g_htmlHelp) g_htmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

HtmlHelpFn HtmlHelpEntry() {
    static bool tried = false;
    if (tried) return g_htmlHelp;
    tried = true;
    HMODULE library = LoadLibraryA("hhctrl.ocx");
    if (!library) return nullptr;
    g_htmlHelp = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpW")));
    if (!g_htmlHelp) {
        FreeLibrary(library);
        return nullptr;
    }
    atexit(CloseHelpWindows);
    return g_htmlHelp;
}

} // namespace

bool CompiledHelpPath(const char* htmlPath, char* chmPath, size_t capacity) {
    if (!htmlPath || !chmPath || capacity == 0) return false;
    const char* base = htmlPath;
    for (const char* p = htmlPath; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    const char* dot = strrchr(base, '.');
    size_t stem = dot ? static_cast<size_t>(dot - htmlPath) : strlen(htmlPath);
    int n = snprintf(chmPath, capacity, "%.*s.chm", static_cast<int>(stem), htmlPath);
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        chmPath[0] = '\0';
        return false;
    }
    return true;
}

bool OpenCompiledHelp(HWND owner, const char* chmPath, DWORD context) {
    if (!chmPath || !*chmPath) return false;
    std::wstring path = WideFromUtf8(chmPath);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    HtmlHelpFn htmlHelp = HtmlHelpEntry();
    if (!htmlHelp) return false;
    return htmlHelp(owner, path.c_str(), HH_HELP_CONTEXT, context) != nullptr;
}
