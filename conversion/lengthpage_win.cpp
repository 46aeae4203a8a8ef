#include "conversion/lengthpage.h"

#include "app/converterapp.h"
#include "app/mysheet.h"
#include "app/settings.h"
#include "app/trace.h"
#include "base/numtext.h"
#include "catalogue/amount.h"
#include "catalogue/keytext.h"
#include "conversion/filltiming.h"
#include "res/resource.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Setting names are built, and remembered values read, in buffers of this size.
enum { SETTING_BYTES = 100 };

const char kNotFinite[] = "The result is not a finite number";

// List items gathered from a table before any of them goes into a list box, so that the table
// walk and the list filling each run in one piece: texts end to end in one buffer, and for each
// item the offset of its text and its ID.
class ItemList {
public:
    void Add(const char* text, long id) {
        m_items.push_back({m_texts.size(), id});
        m_texts.insert(m_texts.end(), text, text + strlen(text) + 1);
    }
    // Takes back the item added last.
    void DropLast() {
        m_texts.resize(m_items.back().offset);
        m_items.pop_back();
    }
    size_t Count() const { return m_items.size(); }
    const char* Text(size_t i) const { return m_texts.data() + m_items[i].offset; }
    long Id(size_t i) const { return m_items[i].id; }
    size_t TextBytes() const { return m_texts.size(); }

private:
    struct Item {
        size_t offset;
        long id;
    };
    std::vector<Item> m_items;
    std::vector<char> m_texts;
};

// A field's text in the current record, as GetField gives it; the walks below look their fields
// up once rather than by name for every record. A field the table lacks reads as "".
const char* FieldText(FIELD4* field) {
    const char* text = field ? f4memo_str(field) : nullptr;
    return text ? text : "";
}

// Suspends a list box's redrawing for its scope, and repaints it afterwards.
class RedrawOff {
public:
    explicit RedrawOff(HWND list) : m_list(list) { ::SendMessage(m_list, WM_SETREDRAW, FALSE, 0); }
    ~RedrawOff() {
        ::SendMessage(m_list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(m_list, nullptr, TRUE);
    }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    HWND m_list;
};

void EmptyList(HWND list) {
    FillTiming::Phase phase(FillTiming::LISTS);
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
}

// Adds the items to a sorted list box, which places each one itself; storage for all of them
// is reserved first.
void AddItems(HWND list, const ItemList& items) {
    ::SendMessage(list, LB_INITSTORAGE, items.Count(), static_cast<LPARAM>(items.TextBytes()));
    for (size_t i = 0; i < items.Count(); i++) {
        LRESULT index = ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items.Text(i)));
        if (index >= 0) ::SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), items.Id(i));
    }
}

// The selected item of a list as an ID and a name: the item's text cut to the name's 29
// characters, then its trailing blanks cut. Nothing selected gives 0 and "".
void ReadListSelection(HWND list, int& id, char* name, size_t capacity) {
    LRESULT index = ::SendMessage(list, LB_GETCURSEL, 0, 0);
    LRESULT length = index < 0 ? LB_ERR : ::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) {
        id = 0;
        name[0] = '\0';
        return;
    }
    id = static_cast<int>(::SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    // The item holds a NAME field at its full width, which may be wider than a name member.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    CopyText(text.data(), name, capacity);
    TrimTrailingBlanks(name);
}

// Selects the first item whose text begins with the remembered value, or the first item when
// the value is empty or no item begins with it. In an empty list nothing is selected.
void RestoreSelection(HWND list, const char* settingName) {
    char value[SETTING_BYTES];
    GetProfileText(settingName, value, sizeof value);
    LRESULT index = 0;
    if (value[0]) {
        LRESULT found = ::SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value));
        if (found >= 0) index = found;
    }
    ::SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// "Last_" + category + suffix: the name of a category's unit setting.
void UnitSettingName(char (&name)[SETTING_BYTES], const char* category, const char* suffix) {
    snprintf(name, sizeof name, "Last_%s%s", category, suffix);
}

// The QTYSTRING text of the unit with this ID, trailing white space cut; "" when no unit has
// the ID. The unit table's "ID" tag is selected.
CString ReadAmountText(CUnitTable* table, int unitId) {
    CString amount;
    char key[16];
    MakeIdKey(unitId, 5, key, sizeof key);
    d4top(table->m_pData);
    if (d4seek(table->m_pData, key) == 0) amount = table->GetField("QTYSTRING");
    amount.TrimRight();
    return amount;
}

} // namespace

BEGIN_COMMAND_TABLE(CLengthPage, CPropertyPage)
    ON_LBN_SELCHANGE(IDC_CATEGORY, OnSelchangeCategory)
    ON_LBN_SELCHANGE(IDC_SOURCE, OnSelchangeSource)
    ON_LBN_SELCHANGE(IDC_TARGET, OnSelchangeTarget)
    ON_EN_SETFOCUS(IDC_SOURCEQTY, OnSetfocusSourceqty)
    ON_EN_KILLFOCUS(IDC_SOURCEQTY, OnKillfocusSourceqty)
    ON_BN_CLICKED(IDC_CALCULATE, OnCalculateNow)
    ON_BN_CLICKED(IDC_SWITCH, OnSwitchUnit)
END_COMMAND_TABLE()

CLengthPage::CLengthPage() : CPropertyPage(IDD_CONVERSION) { m_nIDHelp = HELP_CONVERSION; }

CLengthPage::~CLengthPage() = default;

void CLengthPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_RESULT, m_dResult);
    DDX_Text(pDX, IDC_SOURCEQTY, m_dQuantity);
}

BOOL CLengthPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (CMyPropertySheet* sheet = static_cast<CMyPropertySheet*>(GetConverterApp()->m_pMainWnd)) sheet->LabelConversionTab();
    m_dQuantity = 1.0;
    UpdateData(FALSE);
    FillCategoryList();
    ReadSelection();
    FillUnitLists();
    m_font.CreateFont(15, 8, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS,
                      PROOF_QUALITY, FIXED_PITCH | FF_MODERN, "Fixedsys");
    // Without the font the two fields keep the system font.
    if (HFONT font = m_font.GetSafeHandle()) {
        SendDlgItemMessage(IDC_SOURCEQTY, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        SendDlgItemMessage(IDC_RESULT, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    return TRUE;
}

BOOL CLengthPage::OnSetActive() {
    FillTiming timing;
    Trace("OnSetActive_ Enter\n");
    FillCategoryList();
    RestoreSelection(GetDlgItem(IDC_CATEGORY), "Last_Category");
    ReadSelection();
    FillUnitLists();
    RestoreLastUnits();
    m_dQuantity = 1.0;
    UpdateData(FALSE);
    DoCalculate();
    return CPropertyPage::OnSetActive();
}

BOOL CLengthPage::OnKillActive() {
    Trace("OnKillActive_ Enter\n");
    SaveLastCategory();
    SaveLastUnits();
    return CPropertyPage::OnKillActive();
}

void CLengthPage::DoCalculate() {
    if (m_bCalculating) return;
    m_bCalculating = true;
    // Cleared however the calculation ends.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_bCalculating};
    Trace("DoCalculate\n");
    // A quantity that does not pass has had its message; the previous quantity is used.
    UpdateData(TRUE);
    ReadSelection();
    CUnitTable* units = GetConverterApp()->m_pUnitTable;
    CString source, target;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        units->SelectTag("ID");
        source = ReadAmountText(units, m_nSourceId);
        target = ReadAmountText(units, m_nTargetId);
    }
    if (source.IsEmpty()) {
        MessageBox("Source Unit doesn't have the amount");
    } else if (target.IsEmpty()) {
        MessageBox("Target Unit doesn't have the amount");
    } else {
        // A text that is no number reads as NaN, so that it gives no result either.
        double sourceAmount = NAN, targetAmount = NAN;
        ParseAmount(source, &sourceAmount);
        ParseAmount(target, &targetAmount);
        double result = m_dQuantity * sourceAmount / targetAmount;
        if (!std::isfinite(result)) {
            // A zero target, an amount that is no number, or an overflow: the fields keep what
            // they show, so the next exchange reads back numbers it wrote itself.
            MessageBox(kNotFinite);
        } else {
            // Adding +0 turns -0 into 0: "-0" in the result field would not pass the next exchange.
            m_dResult = result + 0.0;
            UpdateData(FALSE);
        }
    }
}

void CLengthPage::ReadSelection() {
    ReadListSelection(GetDlgItem(IDC_CATEGORY), m_nCategoryId, m_szCategoryName, sizeof m_szCategoryName);
    ReadListSelection(GetDlgItem(IDC_SOURCE), m_nSourceId, m_szSourceName, sizeof m_szSourceName);
    ReadListSelection(GetDlgItem(IDC_TARGET), m_nTargetId, m_szTargetName, sizeof m_szTargetName);
}

void CLengthPage::FillCategoryList() {
    HWND list = GetDlgItem(IDC_CATEGORY);
    RedrawOff redraw(list);
    EmptyList(list);
    ItemList categories;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        CCategoryTable* table = GetConverterApp()->m_pCategoryTable;
        DATA4* data = table->m_pData;
        table->SelectTag("NAME");
        FIELD4* id = d4field(data, "ID");
        FIELD4* name = d4field(data, "NAME");
        for (d4top(data); d4eof(data) == 0; d4skip(data, 1)) {
            if (d4deleted(data)) continue;
            long categoryId = atol(FieldText(id));
            categories.Add(FieldText(name), categoryId);
        }
    }
    FillTiming::Phase phase(FillTiming::LISTS);
    AddItems(list, categories);
}

void CLengthPage::FillUnitLists() {
    HWND source = GetDlgItem(IDC_SOURCE), target = GetDlgItem(IDC_TARGET);
    RedrawOff redrawSource(source), redrawTarget(target);
    EmptyList(source);
    EmptyList(target);
    // No category selected: nothing to list, not even a stray unit whose CATID is "000".
    if (m_nCategoryId == 0) return;
    ItemList units;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        CUnitTable* table = GetConverterApp()->m_pUnitTable;
        DATA4* data = table->m_pData;
        table->SelectTag("CATID_NAME");
        FIELD4* catId = d4field(data, "CATID");
        FIELD4* id = d4field(data, "ID");
        FIELD4* name = d4field(data, "NAME");
        FIELD4* hide = d4field(data, "HIDE");
        d4top(data);
        char key[16];
        MakeIdKey(m_nCategoryId, 3, key, sizeof key);
        if (d4seek(data, key) != 0 || d4eof(data)) return;
        // The category's units follow each other in the tag; the first live unit of another
        // category ends the run. Deleted records are passed over without a look at their category.
        for (; d4eof(data) == 0; d4skip(data, 1)) {
            if (d4deleted(data)) continue;
            if (strcmp(FieldText(catId), key) != 0) break;
            long unitId = atol(FieldText(id));
            units.Add(FieldText(name), unitId);
            // Any capital Y hides the unit; a lower-case y does not.
            if (strchr(FieldText(hide), 'Y')) units.DropLast();
        }
    }
    FillTiming::Phase phase(FillTiming::LISTS);
    AddItems(source, units);
    AddItems(target, units);
}

void CLengthPage::RestoreLastUnits() {
    char name[SETTING_BYTES];
    UnitSettingName(name, m_szCategoryName, "_Source");
    RestoreSelection(GetDlgItem(IDC_SOURCE), name);
    UnitSettingName(name, m_szCategoryName, "_Target");
    RestoreSelection(GetDlgItem(IDC_TARGET), name);
}

void CLengthPage::SaveLastCategory() {
    ReadSelection();
    WriteProfileText("Last_Category", m_szCategoryName);
}

// Two writes of the settings file: a process that dies between them leaves the new source unit
// remembered beside the old target unit.
void CLengthPage::SaveLastUnits() {
    char name[SETTING_BYTES];
    UnitSettingName(name, m_szCategoryName, "_Source");
    WriteProfileText(name, m_szSourceName);
    UnitSettingName(name, m_szCategoryName, "_Target");
    WriteProfileText(name, m_szTargetName);
}

void CLengthPage::OnSelchangeCategory() {
    Trace("OnSelchangeCategory_ Enter\n");
    ReadSelection();
    FillUnitLists();
    RestoreLastUnits();
    m_dQuantity = 1.0;
    UpdateData(FALSE);
    DoCalculate();
}

void CLengthPage::OnSelchangeSource() {
    DoCalculate();
    ReadSelection();
    SaveLastUnits();
}

void CLengthPage::OnSelchangeTarget() {
    DoCalculate();
    ReadSelection();
    SaveLastUnits();
}

void CLengthPage::OnSetfocusSourceqty() {
    Trace("OnSetfocusSourceqty\n");
    SendDlgItemMessage(IDC_SOURCEQTY, EM_SETSEL, 0, -1);
    SendDlgItemMessage(IDC_SOURCEQTY, EM_SCROLLCARET, 0, 0);
}

void CLengthPage::OnKillfocusSourceqty() {
    // The sheet hides its windows as it closes, which takes the focus from the field as well;
    // that is not the user leaving the field, and a message box then would hold up the end.
    if (!IsWindowVisible(m_hWnd)) return;
    DoCalculate();
}

void CLengthPage::OnCalculateNow() { DoCalculate(); }

void CLengthPage::OnSwitchUnit() {
    LRESULT source = SendDlgItemMessage(IDC_SOURCE, LB_GETCURSEL);
    LRESULT target = SendDlgItemMessage(IDC_TARGET, LB_GETCURSEL);
    if (source < 0 || target < 0) return;
    SendDlgItemMessage(IDC_SOURCE, LB_SETCURSEL, static_cast<WPARAM>(target));
    SendDlgItemMessage(IDC_TARGET, LB_SETCURSEL, static_cast<WPARAM>(source));
    DoCalculate();
    SaveLastUnits();
}
