// The compiled help (.chm) through the HTML Help API. The API's library, hhctrl.ocx, is loaded
// only when help is first asked for, so the program does not import it and starts without it.
#ifndef UI_HTMLHELP_WIN_H
#define UI_HTMLHELP_WIN_H

#include <windows.h>

#include <cstddef>

// The compiled help beside an HTML help file: the same path with the extension ".chm" (paths
// in UTF-8). False when the result does not fit.
bool CompiledHelpPath(const char* htmlPath, char* chmPath, size_t capacity);

// Opens the compiled help at the context number, owned by the window. True when the viewer
// showed the topic; false when the file is missing, the library or its entry point cannot be
// had, or the viewer refused (no such context, a file it cannot read).
bool OpenCompiledHelp(HWND owner, const char* chmPath, DWORD context);

#endif
