// The program's message boxes: the platform's box over the text with its long words broken
// (ui/wraptext.h), so that no box is wider than the screen. The text may hold paths in UTF-8
// among the program's single-byte words (base/utf8.h): the box shows both as they are meant,
// through the platform's wide functions.
#ifndef UI_MSGBOX_H
#define UI_MSGBOX_H

#include <windows.h>

// As MessageBoxA, for text and caption read as base/utf8.h says; a word of the text wider than
// half the work area is broken onto lines of the message font's width that fit in it.
int ScreenMessageBox(HWND owner, const char* text, const char* caption, UINT type);

#endif
