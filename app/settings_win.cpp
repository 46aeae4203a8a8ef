#include "app/settings.h"

#include "app/paths.h"
#include "app/trace.h"

#include <cstdio>

namespace {

// Setting names are built in 100-byte buffers, so each part fits in as many.
enum { PART_BYTES = 100 };

char g_szProfileFile[PATH_BYTES] = "To be initialized";
char g_szSection[PART_BYTES] = "";
char g_szKey[PART_BYTES] = "";
unsigned long g_nLastWriteError = 0;

} // namespace

void SetProfileFile(const char* path) {
    snprintf(g_szProfileFile, sizeof g_szProfileFile, "%s", path ? path : "");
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
    GetPrivateProfileStringA(g_szSection, g_szKey, "", buffer, static_cast<DWORD>(capacity), g_szProfileFile);
    return 1;
}

// The platform rewrites the whole file for each write. A process that dies during one leaves
// either the old or the new file as the platform wrote it; the store adds no staging of its own.
int WriteProfileText(const char* name, const char* text) {
    SplitSettingName(name);
    SetLastError(NO_ERROR);
    if (WritePrivateProfileStringA(g_szSection, g_szKey, text ? text : "", g_szProfileFile)) {
        g_nLastWriteError = 0;
        return 1;
    }
    // A refusal that sets no error code still counts as one.
    DWORD error = GetLastError();
    g_nLastWriteError = error != NO_ERROR ? error : ERROR_WRITE_FAULT;
    Trace("Settings: cannot write %s %s to %s: error %lu\n", g_szSection, g_szKey, g_szProfileFile,
          g_nLastWriteError);
    return 1;
}

unsigned long LastProfileWriteError() { return g_nLastWriteError; }

int GetProfileInt(const char* name) {
    SplitSettingName(name);
    return static_cast<int>(GetPrivateProfileIntA(g_szSection, g_szKey, 0, g_szProfileFile));
}

int WriteProfileInt(const char* name, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return WriteProfileText(name, text);
}
