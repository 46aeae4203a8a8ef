// The yardstick of the start-up benchmark: an empty five-page property sheet, shown modally as
// the program shows its own (same tabs, same button row, the same manifest), with nothing
// behind it: no tables, no settings, no controls on the pages.
//
//   minimal_sheet [--controls]
//
// --controls: the first page is the program's Conversion template with its controls, empty and
// without code, which tells the cost of the controls themselves from the cost of the program's.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "res/resource.h"

namespace {

// A dialog template with no controls, 8-point MS Sans Serif, in a WORD-aligned buffer.
struct EmptyPage {
    alignas(4) WORD words[64];
};

void MakeTemplate(EmptyPage& page, short cx, short cy) {
    std::memset(&page, 0, sizeof page);
    auto* dlg = reinterpret_cast<DLGTEMPLATE*>(page.words);
    dlg->style = DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION;
    dlg->cx = cx;
    dlg->cy = cy;
    WORD* p = reinterpret_cast<WORD*>(dlg + 1);
    *p++ = 0; // no menu
    *p++ = 0; // the standard class
    *p++ = 0; // no caption: the page's title gives the tab text
    *p++ = 8;
    for (const char* c = "MS Sans Serif"; *c; ++c) *p++ = static_cast<WORD>(*c);
    *p++ = 0;
}

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    bool controls = commandLine && std::strstr(commandLine, "--controls");
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    static const char* const kTabs[] = {"Conversion", "Prefixes", "Category Manager", "Unit Manager",
                                        "About"};
    static const short kSizes[][2] = {{335, 151}, {285, 157}, {170, 124}, {267, 134}, {217, 118}};
    EmptyPage templates[5];
    PROPSHEETPAGEA pages[5] = {};
    for (int i = 0; i < 5; ++i) {
        MakeTemplate(templates[i], kSizes[i][0], kSizes[i][1]);
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_HASHELP;
        pages[i].hInstance = instance;
        pages[i].pResource = reinterpret_cast<DLGTEMPLATE*>(templates[i].words);
        pages[i].pszTitle = kTabs[i];
        pages[i].pfnDlgProc = PageProc;
    }
    if (controls) {
        pages[0].dwFlags = PSP_USETITLE | PSP_HASHELP;
        pages[0].pszTemplate = MAKEINTRESOURCEA(IDD_CONVERSION);
    }
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP | PSH_NOAPPLYNOW;
    header.hInstance = instance;
    header.pszCaption = "Quorvel Converter";
    header.nPages = 5;
    header.ppsp = pages;
    PropertySheetA(&header);
    return 0;
}
