// Keys that a dialog's controls take for themselves: typing into a list to find an item, Enter
// in a field as a button's click, and Ctrl+C that copies another control's text. Each call
// subclasses one control for the rest of its life.
#ifndef UI_CONTROLKEYS_H
#define UI_CONTROLKEYS_H

#include <windows.h>

// Characters typed into the list select the first item that begins with the text typed so
// far (see TypeAhead), and the parent then gets LBN_SELCHANGE, as after a click. Other keys
// (arrows, Home, End, Page keys) keep the list's own handling and start the next search anew.
void EnableTypeAhead(HWND list);

// Enter in the field sends its parent the click of the button `buttonId`, and never reaches
// the dialog manager, so it ends no dialog.
void ClickOnEnter(HWND field, int buttonId);

// Ctrl+C in the control copies the text of `source` to the clipboard, unless the control is an
// edit with text selected: that selection is copied as usual.
void CopyOnCtrlC(HWND control, HWND source);

// Puts the text on the clipboard as CF_TEXT; false when the clipboard cannot be had.
bool CopyTextToClipboard(HWND owner, const char* text);

#endif
