#include "app/settings.h"

#include "app/paths.h"
#include "app/trace.h"
#include "base/utf8.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Setting names are built in 100-byte buffers, so each part fits in as many.
enum { PART_BYTES = 100 };

char g_szProfileFile[PATH_TEXT_BYTES] = "To be initialized";
char g_szSection[PART_BYTES] = "";
char g_szKey[PART_BYTES] = "";
unsigned long g_nLastWriteError = 0;

// The most characters a value is read with when the caller's buffer does not bound it.
const DWORD kLongestValue = 32768;

// The program's single-byte text in UTF-16 and back, through the ANSI code page: what the
// platform's ANSI profile functions do with it, so names and values read and write as they
// always have, in a file of either form.
std::wstring WideFromAnsi(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n) - 1);
    return wide;
}

std::string AnsiFromWide(const wchar_t* wide) {
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, &text[0], n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n) - 1);
    return text;
}

// Copies the text into the buffer, cut to capacity - 1 bytes (at a character's end for UTF-8).
void CopyOut(const std::string& text, char* buffer, int capacity, bool utf8) {
    size_t room = static_cast<size_t>(capacity) - 1;
    size_t n = 0;
    while (n < text.size()) {
        size_t next = n + (utf8 ? CharacterAt(&text[n], text.size() - n) : 1);
        if (next > room) break;
        n = next;
    }
    text.copy(buffer, n);
    buffer[n] = '\0';
}

// The current setting's value, of at most `characters` characters.
std::wstring ReadValue(DWORD characters) {
    std::vector<wchar_t> value(characters > 0 ? characters : 1);
    GetPrivateProfileStringW(WideFromAnsi(g_szSection).c_str(), WideFromAnsi(g_szKey).c_str(), L"",
                             value.data(), static_cast<DWORD>(value.size()),
                             WideFromUtf8(g_szProfileFile).c_str());
    return std::wstring(value.data());
}

// The platform rewrites the whole file for each write. A process that dies during one leaves
// either the old or the new file as the platform wrote it; the store adds no staging of its own.
void WriteValue(const std::wstring& value) {
    SetLastError(NO_ERROR);
    if (WritePrivateProfileStringW(WideFromAnsi(g_szSection).c_str(), WideFromAnsi(g_szKey).c_str(),
                                   value.c_str(), WideFromUtf8(g_szProfileFile).c_str())) {
        g_nLastWriteError = 0;
        return;
    }
    // A refusal that sets no error code still counts as one.
    DWORD error = GetLastError();
    g_nLastWriteError = error != NO_ERROR ? error : ERROR_WRITE_FAULT;
    Trace("Settings: cannot write %s %s to %s: error %lu\n", g_szSection, g_szKey,
          AnsiText(g_szProfileFile).c_str(), g_nLastWriteError);
}

} // namespace

void SetProfileFile(const char* path) {
    std::string text = path ? path : "";
    CopyOut(text, g_szProfileFile, sizeof g_szProfileFile, true);
}

int CreateProfileFile() {
    HANDLE file = CreateFileW(WideFromUtf8(g_szProfileFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // The byte-order mark of UTF-16 little-endian: the profile functions keep the file in it.
    static const unsigned char kMark[] = {0xFF, 0xFE};
    DWORD written = 0;
    BOOL ok = WriteFile(file, kMark, sizeof kMark, &written, nullptr) && written == sizeof kMark;
    CloseHandle(file);
    return ok ? 1 : 0;
}

int SplitSettingName(const char* name) {
    SplitSettingName(name, g_szSection, sizeof g_szSection, g_szKey, sizeof g_szKey);
    return 1;
}

const char* CurrentSettingSection() { return g_szSection; }
const char* CurrentSettingKey() { return g_szKey; }

int GetProfileText(const char* name, char* buffer, int capacity) {
    SplitSettingName(name);
    if (!buffer || capacity <= 0) return 1;
    CopyOut(AnsiFromWide(ReadValue(static_cast<DWORD>(capacity)).c_str()), buffer, capacity, false);
    return 1;
}

int GetProfilePath(const char* name, char* buffer, int capacity) {
    SplitSettingName(name);
    if (!buffer || capacity <= 0) return 1;
    CopyOut(Utf8FromWide(ReadValue(kLongestValue).c_str()), buffer, capacity, true);
    return 1;
}

int WriteProfileText(const char* name, const char* text) {
    SplitSettingName(name);
    WriteValue(WideFromAnsi(text ? text : ""));
    return 1;
}

int WriteProfilePath(const char* name, const char* path) {
    SplitSettingName(name);
    WriteValue(WideFromUtf8(path ? path : ""));
    return 1;
}

unsigned long LastProfileWriteError() { return g_nLastWriteError; }

int GetProfileInt(const char* name) {
    SplitSettingName(name);
    return static_cast<int>(GetPrivateProfileIntW(WideFromAnsi(g_szSection).c_str(),
                                                  WideFromAnsi(g_szKey).c_str(), 0,
                                                  WideFromUtf8(g_szProfileFile).c_str()));
}

int WriteProfileInt(const char* name, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return WriteProfileText(name, text);
}
