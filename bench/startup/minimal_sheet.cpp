// The yardstick of the start-up benchmark: an empty five-page property sheet, shown modally as
// the program shows its own (same tabs, same button row, the same manifest), with nothing
// behind it: no tables, no settings, no controls on the pages.
//
//   minimal_sheet [--controls | --lists FILE CATEGORY SOURCE TARGET]
//
// --controls: the first page is the program's Conversion template with its controls, empty and
// without code, which tells the cost of the controls themselves from the cost of the program's.
// --lists: that page as the program's first screen shows it, without tables or settings: the
// category list holds FILE's categories and both unit lists CATEGORY's units, and the first item
// of each list whose text begins with CATEGORY, SOURCE and TARGET is selected. FILE has one item
// a line, in the table's code page: a category's name alone, or a category's name, a tab and
// the name of one of its units that the list shows; each name at its field's full width, as the
// program's lists hold them.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The first screen's lists and what is selected in them.
struct FirstScreen {
    std::vector<std::string> categories;
    std::vector<std::pair<std::string, std::string>> units; // (category, unit)
    std::string category, source, target;
};

bool ReadFirstScreen(const char* path, FirstScreen& screen) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        size_t tab = text.find('\t');
        if (tab == std::string::npos)
            screen.categories.push_back(text);
        else
            screen.units.emplace_back(text.substr(0, tab), text.substr(tab + 1));
    }
    std::fclose(file);
    return !screen.categories.empty();
}

// Fills a sorted list box with the items, redraw off, and selects the first item that begins
// with `select` (or the first item); returns the selected item's text.
std::string FillList(HWND list, const std::vector<const std::string*>& items, const std::string& select) {
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    size_t bytes = 0;
    for (const std::string* item : items) bytes += item->size() + 1;
    SendMessageA(list, LB_INITSTORAGE, items.size(), static_cast<LPARAM>(bytes));
    for (const std::string* item : items)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item->c_str()));
    LRESULT found =
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(select.c_str()));
    LRESULT index = found == LB_ERR ? 0 : found;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    std::vector<char> text(
        static_cast<size_t>(std::max<LRESULT>(0, SendMessageA(list, LB_GETTEXTLEN, index, 0))) + 1);
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// The Conversion page with the first screen's lists: the categories, then the selected
// category's units in both unit lists.
INT_PTR CALLBACK ListsPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    const auto* screen =
        reinterpret_cast<const FirstScreen*>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
    std::vector<const std::string*> items;
    for (const std::string& category : screen->categories) items.push_back(&category);
    std::string category = FillList(GetDlgItem(page, IDC_CATEGORY), items, screen->category);
    items.clear();
    for (const auto& unit : screen->units)
        if (unit.first == category) items.push_back(&unit.second);
    FillList(GetDlgItem(page, IDC_SOURCE), items, screen->source);
    FillList(GetDlgItem(page, IDC_TARGET), items, screen->target);
    return TRUE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    bool controls = commandLine && std::strstr(commandLine, "--controls");
    FirstScreen screen;
    bool lists = __argc == 6 && std::strcmp(__argv[1], "--lists") == 0;
    if (lists) {
        if (!ReadFirstScreen(__argv[2], screen)) return 1;
        screen.category = __argv[3];
        screen.source = __argv[4];
        screen.target = __argv[5];
    }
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
    if (controls || lists) {
        pages[0].dwFlags = PSP_USETITLE | PSP_HASHELP;
        pages[0].pszTemplate = MAKEINTRESOURCEA(IDD_CONVERSION);
    }
    if (lists) {
        pages[0].pfnDlgProc = ListsPageProc;
        pages[0].lParam = reinterpret_cast<LPARAM>(&screen);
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
