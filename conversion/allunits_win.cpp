#include "conversion/allunits.h"

#include "app/catalogueservice.h"
#include "base/numtext.h"
#include "catalogue/walk.h"
#include "conversion/filltiming.h"
#include "res/resource.h"
#include "ui/controlkeys.h"
#include "ui/dialog.h"
#include "ui/listitems.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The widths of the texts of a window's font, from the widths of its characters: a list of
// thousands of rows is measured without a call for each text.
class TextWidths {
public:
    explicit TextWidths(HWND window) {
        std::fill(std::begin(m_widths), std::end(m_widths), 6);
        HDC dc = GetDC(window);
        if (!dc) return;
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0)));
        GetCharWidth32A(dc, 0, 255, m_widths);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
    }
    int Of(const std::string& text) const {
        int width = 0;
        for (char c : text) width += m_widths[static_cast<unsigned char>(c)];
        return width;
    }

private:
    INT m_widths[256];
};

// Moves a child window right by `dx` and makes it `dw` wider.
void MoveChild(HWND child, int dx, int dw) {
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(child, nullptr, r.left + dx, r.top, r.right - r.left + dw, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

class CEveryUnitDlg : public CDialog {
public:
    CEveryUnitDlg(CWnd* owner, std::string heading, EveryUnitTable table, std::unique_ptr<FillTiming> timing)
        : CDialog(IDD_EVERY_UNIT, owner), m_strHeading(std::move(heading)), m_table(std::move(table)),
          m_bNotes(HasNotes(m_table)), m_timing(std::move(timing)) {
        m_nIDHelp = HELP_CONVERSION;
    }

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void SetUpColumns(HWND list);
    // Makes the window up to `extra` pixels wider; how much wider it became.
    int Widen(int extra);
    const std::string& CellText(size_t row, int column) const;
    void OnCopy();

    std::string m_strHeading;
    EveryUnitTable m_table;
    bool m_bNotes;
    // The opening's timing in the benchmark's build; it ends once the window is set up.
    std::unique_ptr<FillTiming> m_timing;

    DECLARE_COMMAND_TABLE()
};

} // namespace

BEGIN_COMMAND_TABLE(CEveryUnitDlg, CDialog)
ON_BN_CLICKED(IDC_EVERY_UNIT_COPY, OnCopy)
END_COMMAND_TABLE()

BOOL CEveryUnitDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    {
        FillTiming::Phase phase(FillTiming::LISTS);
        SetDlgItemText(IDC_EVERY_UNIT_HEADING, m_strHeading.c_str());
        HWND list = GetDlgItem(IDC_EVERY_UNIT_LIST);
        ::SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP,
                      LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
        SetUpColumns(list);
        // The rows are not stored in the list: it asks for each cell it shows (LVN_GETDISPINFO).
        ::SendMessage(list, LVM_SETITEMCOUNT, m_table.rows.size(), LVSICF_NOINVALIDATEALL);
        if (!m_table.rows.empty()) {
            LVITEMA item = {};
            item.stateMask = item.state = LVIS_FOCUSED | LVIS_SELECTED;
            ::SendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        }
        const int controls[] = {IDC_EVERY_UNIT_LIST, IDC_EVERY_UNIT_COPY, IDCANCEL};
        for (int id : controls) CommandOnCtrlKey(GetDlgItem(id), 'C', IDC_EVERY_UNIT_COPY);
        ::SetFocus(list);
    }
    m_timing.reset();
    // The focus is placed.
    return FALSE;
}

// Each column is as wide as its widest text. When they do not fit the list beside a vertical
// scroll bar, the window grows as far as the screen's work area lets it; the column of the
// unit names, or with notes the notes' column, then takes what room is left.
void CEveryUnitDlg::SetUpColumns(HWND list) {
    TextWidths widths(list);
    int widest[3] = {widths.Of(kEveryUnitColumns[0]), widths.Of(kEveryUnitColumns[1]),
                     m_bNotes ? widths.Of(kEveryUnitColumns[2]) : 0};
    for (const EveryUnitRow& row : m_table.rows) {
        widest[0] = std::max(widest[0], widths.Of(row.unit));
        widest[1] = std::max(widest[1], widths.Of(row.quantity));
        if (m_bNotes) widest[2] = std::max(widest[2], widths.Of(row.note));
    }
    // A cell's margins: about a character on each side.
    int margin = 3 * widths.Of("n");
    int columns = m_bNotes ? 3 : 2;
    int cx[3] = {};
    int needed = 0;
    for (int i = 0; i < columns; i++) needed += cx[i] = widest[i] + margin;
    RECT client = {};
    GetClientRect(list, &client);
    int room = client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
    if (needed > room) room += Widen(needed - room);
    int last = m_bNotes ? 2 : 0;
    cx[last] += std::max(0, room - needed);
    for (int i = 0; i < columns; i++) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = cx[i];
        column.pszText = const_cast<char*>(kEveryUnitColumns[i]);
        column.iSubItem = i;
        ::SendMessage(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// The heading and the list grow with the window and the buttons keep to its right edge. The
// window opens over the middle of its owner afterwards, as it would at its own size.
int CEveryUnitDlg::Widen(int extra) {
    RECT window = {}, work = {};
    GetWindowRect(m_hWnd, &window);
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return 0;
    int width = window.right - window.left;
    int grown = std::min(width + extra, static_cast<int>(work.right - work.left)) - width;
    if (grown <= 0) return 0;
    SetWindowPos(m_hWnd, nullptr, 0, 0, width + grown, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int stretched[] = {IDC_EVERY_UNIT_HEADING, IDC_EVERY_UNIT_LIST};
    const int moved[] = {IDC_EVERY_UNIT_COPY, IDCANCEL};
    for (int id : stretched) MoveChild(GetDlgItem(id), 0, grown);
    for (int id : moved) MoveChild(GetDlgItem(id), grown, 0);
    return grown;
}

const std::string& CEveryUnitDlg::CellText(size_t row, int column) const {
    const EveryUnitRow& r = m_table.rows[row];
    return column == 0 ? r.unit : column == 1 ? r.quantity : r.note;
}

BOOL CEveryUnitDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != IDC_EVERY_UNIT_LIST) return FALSE;
    if (header->code == LVN_GETDISPINFOA) {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(lParam)->item;
        size_t row = static_cast<size_t>(item.iItem);
        if ((item.mask & LVIF_TEXT) && row < m_table.rows.size() && item.cchTextMax > 0)
            CopyText(CellText(row, item.iSubItem).c_str(), item.pszText,
                     static_cast<size_t>(item.cchTextMax));
    } else if (header->code == LVN_GETDISPINFOW) {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
        size_t row = static_cast<size_t>(item.iItem);
        if ((item.mask & LVIF_TEXT) && row < m_table.rows.size() && item.cchTextMax > 0) {
            item.pszText[0] = L'\0';
            MultiByteToWideChar(CP_ACP, 0, CellText(row, item.iSubItem).c_str(), -1, item.pszText,
                                item.cchTextMax);
            item.pszText[item.cchTextMax - 1] = L'\0';
        }
    } else {
        return FALSE;
    }
    *pResult = 0;
    return TRUE;
}

void CEveryUnitDlg::OnCopy() { CopyTextToClipboard(m_hWnd, EveryUnitText(m_table).c_str()); }

void ShowEveryUnit(CWnd& owner, CCatalogueService& catalogue, const EveryUnitRequest& request) {
    std::unique_ptr<FillTiming> timing(new FillTiming("Every unit"));
    std::vector<long> ids;
    for (LPARAM data : CListItems::ItemData(request.units)) ids.push_back(static_cast<long>(data));
    std::vector<ListedUnit> units;
    CUnitTable* table = catalogue.UnitTable();
    bool read;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        read = catalogue.ReadChecked(table, [&] { units = ReadListedUnits(table, request.categoryId, ids); });
    }
    if (!read) return;
    // A unit that no record has any more is named as it is listed.
    for (size_t i = 0; i < units.size(); i++)
        if (units[i].name.empty()) {
            units[i].name = request.units.GetItemText(static_cast<int>(i));
            units[i].name.erase(units[i].name.find_last_not_of(' ') + 1);
        }
    EveryUnitTable rows = ConvertToEveryUnit(request.quantity, request.sourceId, units, request.style);
    if (!rows.sourceConverts) return;
    NumberStyle quantityStyle = {15, request.style.separator};
    std::string heading = FormatNumber(request.quantity, quantityStyle) + " " + request.sourceName +
                          " in every unit of " + request.categoryName + ":";
    CEveryUnitDlg dialog(&owner, heading, std::move(rows), std::move(timing));
    dialog.DoModal();
}
