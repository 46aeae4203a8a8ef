#include "app/trace.h"

#include <windows.h>

#include <cstdarg>

int Trace(const char* format, ...) {
    // wvsprintf writes at most 1024 characters and takes no size, so it formats into a buffer of
    // that size; the text sent is then cut to the channel's 255.
    char formatted[1025];
    va_list args;
    va_start(args, format);
    wvsprintfA(formatted, format ? format : "", args);
    va_end(args);
    formatted[sizeof formatted - 1] = '\0';
    char text[256];
    lstrcpynA(text, formatted, sizeof text);
    HWND viewer = FindWindowA("SMSIDBWin", nullptr);
    if (viewer) SendMessageA(viewer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return 0;
}
