// Keys that a dialog's controls take for themselves: typing into a list to find an item, Enter
// in a field as a button's click, and Ctrl+C that copies another control's text. Each call
// subclasses one control for the rest of its life.
#ifndef UI_CONTROLKEYS_H
#define UI_CONTROLKEYS_H

#include <windows.h>

// Characters typed into the list select the first item that begins with the text typed so
// far (see TypeAhead), and the parent then gets LBN_SELCHANGE, as after a click. A character is
// compared as its Windows-1252 byte, the code page of the list's texts; one that the code page
// has no byte for finds nothing and leaves the text as it was. Other keys (arrows, Home, End,
// Page keys) keep the list's own handling and start the next search anew.
void EnableTypeAhead(HWND list);

// Enter in the field sends its parent the click of the button `buttonId`, and never reaches
// the dialog manager, so it ends no dialog.
void ClickOnEnter(HWND field, int buttonId);

// Ctrl+C in the control copies the text of `source` to the clipboard, unless the control is an
// edit with text selected: that selection is copied as usual. When the clipboard cannot be had
// (CopyTextToClipboard), a message box over the control's parent tells the user `failure`.
void CopyOnCtrlC(HWND control, HWND source, const char* failure);

// A right-click (or the menu key) in the control reaches its parent as WM_CONTEXTMENU, with
// the control in wParam, instead of opening the control's own menu.
void ContextMenuToParent(HWND control);

// Ctrl and the letter in the control (the control character that TranslateMessage makes of
// them) send the control's parent the command `commandId`, as a menu would send it: WM_COMMAND
// with no control in lParam. The control never sees the character.
void CommandOnCtrlKey(HWND control, char letter, int commandId);

// One item of a popup menu: its text (a null text is a separator), its id, and whether it has a
// check.
struct MenuChoice {
    const char* text;
    int id;
    bool checked;
};

// Shows a popup menu of the items at `at` (screen coordinates; -1, -1 puts it at the bottom left
// of `anchor`) and waits for the user: the id of the item chosen, 0 when none was.
int ChooseFromMenu(HWND owner, HWND anchor, LPARAM at, const MenuChoice* items, int count);

// Puts the text on the clipboard as CF_TEXT. Another program that holds the clipboard is waited
// for, about half a second; false when the clipboard cannot be had by then, or the text not put
// on it.
bool CopyTextToClipboard(HWND owner, const char* text);

#endif
