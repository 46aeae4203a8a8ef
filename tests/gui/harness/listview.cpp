// The list view of the harness: report-view lists read through memory in the program's process,
// since the system carries no pointer of a list-view message across processes.
#include <windows.h>
#include <commctrl.h>

#include "tests/gui/harness/process.h"

namespace qvgui {

namespace {

const size_t kTextBytes = 1024;

} // namespace

int ListView::Count() const {
    if (!Exists()) return 0;
    return static_cast<int>(Send(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
}

int ListView::Columns() const {
    HWND header = reinterpret_cast<HWND>(Send(Require("read a list view's header"), LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string ListView::Text(int row, int column) const {
    HWND hwnd = Require("read a list view's cell");
    RemoteBuffer remote(m_process->hProcess, sizeof(LVITEMA) + kTextBytes);
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = static_cast<char*>(remote.Address()) + sizeof(LVITEMA);
    item.cchTextMax = static_cast<int>(kTextBytes);
    remote.Write(0, &item, sizeof item);
    char text[kTextBytes] = "";
    remote.Write(sizeof(LVITEMA), text, 1);
    Send(hwnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Address()));
    remote.Read(sizeof(LVITEMA), text, kTextBytes);
    text[kTextBytes - 1] = 0;
    return text;
}

std::vector<std::vector<std::string>> ListView::Rows() const {
    std::vector<std::vector<std::string>> rows;
    int columns = Columns();
    for (int r = 0, n = Count(); r < n; r++) {
        rows.emplace_back();
        for (int c = 0; c < columns; c++) rows.back().push_back(Text(r, c));
    }
    return rows;
}

namespace {

LVCOLUMNA ReadColumn(HANDLE process, HWND list, int column, std::string* title) {
    RemoteBuffer remote(process, sizeof(LVCOLUMNA) + kTextBytes);
    LVCOLUMNA info = {};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    info.pszText = static_cast<char*>(remote.Address()) + sizeof(LVCOLUMNA);
    info.cchTextMax = static_cast<int>(kTextBytes);
    remote.Write(0, &info, sizeof info);
    char text[kTextBytes] = "";
    remote.Write(sizeof(LVCOLUMNA), text, 1);
    if (!Send(list, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(remote.Address())))
        throw Failure("the list view has no column " + std::to_string(column));
    remote.Read(0, &info, sizeof info);
    remote.Read(sizeof(LVCOLUMNA), text, kTextBytes);
    text[kTextBytes - 1] = 0;
    if (title) *title = text;
    return info;
}

} // namespace

std::string ListView::ColumnTitle(int column) const {
    std::string title;
    ReadColumn(m_process->hProcess, Require("read a list view's column"), column, &title);
    return title;
}

int ListView::ColumnFormat(int column) const {
    return ReadColumn(m_process->hProcess, Require("read a list view's column"), column, nullptr).fmt &
           LVCFMT_JUSTIFYMASK;
}

int ListView::ColumnWidth(int column) const {
    return static_cast<int>(Send(Require("read a list view's column"), LVM_GETCOLUMNWIDTH, column, 0));
}

int ListView::StringWidth(const std::string& text) const {
    RemoteBuffer remote(m_process->hProcess, text.size() + 1);
    remote.Write(0, text.c_str(), text.size() + 1);
    return static_cast<int>(Send(Require("measure a list view's text"), LVM_GETSTRINGWIDTHA, 0,
                                 reinterpret_cast<LPARAM>(remote.Address())));
}

int ListView::Selected() const {
    return static_cast<int>(Send(Require("read a list view's selection"), LVM_GETNEXTITEM,
                                 static_cast<WPARAM>(-1), LVNI_SELECTED));
}

} // namespace qvgui
