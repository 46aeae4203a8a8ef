#include "conversion/lengthpage.h"

#include "app/catalogueservice.h"
#include "app/settings.h"
#include "app/trace.h"
#include "base/numtext.h"
#include "catalogue/keytext.h"
#include "catalogue/scale.h"
#include "catalogue/schema.h"
#include "catalogue/unitread.h"
#include "catalogue/walk.h"
#include "base/numtext.h"
#include "conversion/allunits.h"
#include "conversion/filltiming.h"
#include "res/resource.h"
#include "ui/controlkeys.h"
#include "ui/listbox.h"
#include "ui/listitems.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Setting names are built, and remembered values read, in buffers of this size.
enum { SETTING_BYTES = 100 };

const char kNotFinite[] = "The result is not a finite number";
const char kNotSaved[] = "The settings cannot be saved: QUORVEL.INI cannot be written.\n\n"
                         "Your choices on this page are kept until the program ends.";
const char kNotCopied[] =
    "The result could not be copied to the clipboard, which another program may be using. "
    "Try again in a moment.";

// The precisions the result field offers, the first the one it has without a setting.
const int kPrecisions[] = {15, 12, 10, 8, 6};
const char* const kPrecisionItems[] = {"1&5 digits (default)", "1&2 digits", "1&0 digits", "&8 digits",
                                       "&6 digits"};
const char kPrecisionSetting[] = "Main_Precision";

// The stored precision when it is one of those offered, else the default.
int ReadPrecision() {
    int stored = GetProfileInt(kPrecisionSetting);
    for (int precision : kPrecisions)
        if (stored == precision) return precision;
    return kPrecisions[0];
}

// The decimal separator the user chose: "comma", in any case, is the comma; anything else, and no
// setting, the point.
const char kDecimalSetting[] = "Main_DecimalSeparator";

char ReadDecimalSeparator() {
    char stored[SETTING_BYTES];
    GetProfileText(kDecimalSetting, stored, sizeof stored);
    return lstrcmpiA(stored, "comma") == 0 ? ',' : '.';
}

// Writes the field's number again with the separator `to` when it reads as a number with the
// separator `from`: the text as it stands, the one character changed.
void ReplaceSeparator(const CWnd& page, int id, char from, char to) {
    HWND field = page.GetDlgItem(id);
    int length = GetWindowTextLength(field);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowText(field, text.data(), static_cast<int>(text.size()));
    double value = 0;
    if (!ParseExchangeNumber(text.data(), &value, from)) return;
    for (char& c : text)
        if (c == from) c = to;
    SetWindowText(field, text.data());
}

// Set for its scope.
struct FlagSet {
    explicit FlagSet(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagSet() { m_flag = false; }
    bool& m_flag;
};

// List items gathered from a table before any of them goes into a list box, so that the table
// walk and the list filling each run in one piece.
class ItemList : public ItemSink {
public:
    void Add(const char* text, long id) override { m_items.Add(text, static_cast<LPARAM>(id)); }
    const CListItems& Items() const { return m_items; }

private:
    CListItems m_items;
};

void EmptyList(CListBox list) {
    FillTiming::Phase phase(FillTiming::LISTS);
    CListItems::Empty(list);
}

// The selected item of a list as an ID and a name: the item's text, which holds a NAME field at
// its full width, cut to the name's 29 characters, then its trailing blanks cut. Nothing
// selected gives 0 and "".
void ReadListSelection(CListBox list, int& id, char* name, size_t capacity) {
    list.GetSelection(id, name, capacity);
    TrimTrailingBlanks(name);
}

// Selects the first item whose text begins with the remembered value, or the first item when
// the value is empty or no item begins with it. In an empty list nothing is selected.
void RestoreSelection(CListBox list, const CPageSettings& settings, const char* settingName) {
    char value[SETTING_BYTES];
    settings.Read(settingName, value, sizeof value);
    int index = 0;
    if (value[0]) {
        int found = list.FindString(value);
        if (found >= 0) index = found;
    }
    list.SetCurSel(index);
}

// "Last_" + category + suffix: the name of a category's unit setting.
void UnitSettingName(char (&name)[SETTING_BYTES], const char* category, const char* suffix) {
    snprintf(name, sizeof name, "Last_%s%s", category, suffix);
}

} // namespace

BEGIN_COMMAND_TABLE(CLengthPage, CPropertyPage)
ON_LBN_SELCHANGE(IDC_CATEGORY, OnSelchangeCategory)
ON_LBN_SELCHANGE(IDC_SOURCE, OnSelchangeSource)
ON_LBN_SELCHANGE(IDC_TARGET, OnSelchangeTarget)
ON_EN_SETFOCUS(IDC_SOURCEQTY, OnSetfocusSourceqty)
ON_EN_KILLFOCUS(IDC_SOURCEQTY, OnKillfocusSourceqty)
ON_EN_CHANGE(IDC_SOURCEQTY, OnChangeSourceqty)
ON_BN_CLICKED(IDC_CALCULATE, OnCalculateNow)
ON_BN_CLICKED(IDC_SWITCH, OnSwitchUnit)
ON_BN_CLICKED(IDM_EVERY_UNIT, OnShowEveryUnit)
END_COMMAND_TABLE()

CLengthPage::CLengthPage(CCatalogueService& catalogue)
    : CPropertyPage(IDD_CONVERSION), m_catalogue(catalogue) {
    m_nIDHelp = HELP_CONVERSION;
}

CLengthPage::~CLengthPage() = default;

void CLengthPage::DoDataExchange(CDataExchange* pDX) {
    // Without a result the field is empty, and there is nothing to read back.
    if (!m_bNoResult)
        DDX_Text(pDX, IDC_RESULT, m_dResult, m_nPrecision, m_chDecimal);
    else if (!pDX->m_bSaveAndValidate)
        SetDlgItemText(IDC_RESULT, "");
    DDX_Text(pDX, IDC_SOURCEQTY, m_dQuantity, 15, m_chDecimal);
    if (!pDX->m_bSaveAndValidate) FitFields();
}

// Each number field shows its whole text, in a narrower rendering of its font where it must.
void CLengthPage::FitFields() {
    m_quantityFit.Fit();
    m_resultFit.Fit();
}

// The result field is emptied, and stays so until a calculation gives a result.
void CLengthPage::ShowNoResult() {
    m_bNoResult = true;
    SetDlgItemText(IDC_RESULT, "");
    m_resultFit.Fit();
}

BOOL CLengthPage::OnInitDialog() {
    m_nPrecision = ReadPrecision();
    m_chDecimal = ReadDecimalSeparator();
    // The quantity starts at 1; the base class's exchange writes it with the result.
    m_dQuantity = 1.0;
    CPropertyPage::OnInitDialog();
    m_listedMarks.Read(m_catalogue.CategoryTable(), m_catalogue.UnitTable());
    FillCategoryList();
    ReadSelection();
    FillUnitLists();
    EnableKeys();
    // 15 by 8 pixels at 96 dpi. Fixedsys is a bitmap face with that one size, so at another
    // resolution an outline fixed-pitch face of the same height in proportion takes its place,
    // with its own width.
    int dpi = GetDpi();
    if (dpi == USER_DEFAULT_SCREEN_DPI)
        m_font.CreateFont(15, 8, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                          CLIP_STROKE_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, "Fixedsys");
    else
        m_font.CreateFont(MulDiv(15, dpi, USER_DEFAULT_SCREEN_DPI), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                          ANSI_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                          FIXED_PITCH | FF_MODERN, "Courier New");
    // Without the font the two fields keep the system font.
    if (HFONT font = m_font.GetSafeHandle()) {
        SendDlgItemMessage(IDC_SOURCEQTY, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        SendDlgItemMessage(IDC_RESULT, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    m_quantityFit.Attach(GetDlgItem(IDC_SOURCEQTY), m_font.GetSafeHandle());
    m_resultFit.Attach(GetDlgItem(IDC_RESULT), m_font.GetSafeHandle());
    FitFields();
    // The exchange reads this many characters of the quantity: the field takes no more, so that
    // nothing typed is dropped unseen.
    SendDlgItemMessage(IDC_SOURCEQTY, EM_LIMITTEXT, EXCHANGE_READ_LIMIT, 0);
    return TRUE;
}

// Typing into the lists finds units, Enter in the quantity field calculates as Calculate Now
// does, Ctrl+C anywhere on the page copies the result unless the focused field has text
// selected, and Ctrl+L anywhere opens the every-unit window.
void CLengthPage::EnableKeys() {
    const int lists[] = {IDC_CATEGORY, IDC_SOURCE, IDC_TARGET};
    for (int id : lists) EnableTypeAhead(GetDlgItem(id));
    ClickOnEnter(GetDlgItem(IDC_SOURCEQTY), IDC_CALCULATE);
    const int focusable[] = {IDC_SOURCEQTY, IDC_RESULT, IDC_CALCULATE, IDC_CATEGORY,
                             IDC_SOURCE,    IDC_TARGET, IDC_SWITCH};
    for (int id : focusable) {
        CopyOnCtrlC(GetDlgItem(id), GetDlgItem(IDC_RESULT), kNotCopied);
        CommandOnCtrlKey(GetDlgItem(id), 'L', IDM_EVERY_UNIT);
    }
    ContextMenuToParent(GetDlgItem(IDC_RESULT));
}

INT_PTR CLengthPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CONTEXTMENU && reinterpret_cast<HWND>(wParam) == GetDlgItem(IDC_RESULT)) {
        OnResultMenu(lParam);
        return TRUE;
    }
    return CPropertyPage::OnMessage(msg, wParam, lParam);
}

// A precision or separator chosen is stored and shown at once: the page calculates as Calculate
// Now does.
void CLengthPage::OnResultMenu(LPARAM at) {
    const int precisions = static_cast<int>(sizeof kPrecisions / sizeof kPrecisions[0]);
    MenuChoice items[precisions + 5];
    int count = 0;
    for (int i = 0; i < precisions; i++)
        items[count++] = {kPrecisionItems[i], kPrecisions[i], kPrecisions[i] == m_nPrecision};
    items[count++] = {nullptr, 0, false};
    items[count++] = {"Decimal separator: &point", IDM_DECIMAL_POINT, m_chDecimal == '.'};
    items[count++] = {"Decimal separator: co&mma", IDM_DECIMAL_COMMA, m_chDecimal == ','};
    items[count++] = {nullptr, 0, false};
    items[count++] = {"Show in &every unit...\tCtrl+L", IDM_EVERY_UNIT, false};
    int chosen = ChooseFromMenu(m_hWnd, GetDlgItem(IDC_RESULT), at, items, count);
    if (chosen == 0) return;
    if (chosen == IDM_EVERY_UNIT) return OnShowEveryUnit();
    if (chosen == IDM_DECIMAL_POINT || chosen == IDM_DECIMAL_COMMA)
        return ChangeDecimalSeparator(chosen == IDM_DECIMAL_COMMA ? ',' : '.');
    m_nPrecision = chosen;
    SaveSetting(kPrecisionSetting, std::to_string(chosen).c_str());
    DoCalculate();
}

// The fields' numbers are written with the new separator first, the quantity as it was typed
// when it reads as a number with the old one, so that the calculation reads them.
void CLengthPage::ChangeDecimalSeparator(char separator) {
    ReplaceSeparator(*this, IDC_RESULT, m_chDecimal, separator);
    ReplaceSeparator(*this, IDC_SOURCEQTY, m_chDecimal, separator);
    m_chDecimal = separator;
    SaveSetting(kDecimalSetting, separator == ',' ? "comma" : "point");
    DoCalculate();
}

// The quantity as typed is calculated first, so that the page shows what the window does; a
// quantity that does not pass has had its message, and nothing opens.
void CLengthPage::OnShowEveryUnit() {
    if (m_bCalculating || !UpdateData(TRUE)) return;
    DoCalculate();
    FlagSet open(m_bCalculating);
    EveryUnitRequest request = {m_nCategoryId,
                                m_szCategoryName,
                                m_nSourceId,
                                m_szSourceName,
                                m_dQuantity,
                                {m_nPrecision, m_chDecimal},
                                CListBox(*this, IDC_SOURCE)};
    ShowEveryUnit(*this, m_catalogue, request);
}

BOOL CLengthPage::OnSetActive() {
    FillTiming timing("Activation");
    Trace("OnSetActive_ Enter\n");
    // The units may have been corrected, or spoilt again, on the other pages.
    m_told.Clear();
    // Lists filled from tables that no write has changed since hold what a fill would put in
    // them: they are kept, scrolled back to the top as a fill leaves them, and only the
    // selections are restored. The marks are read before the fills, so that a write ending
    // while they read the tables shows on the next activation.
    CListedMarks marks;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        marks.Read(m_catalogue.CategoryTable(), m_catalogue.UnitTable());
    }
    bool unchanged = marks.Same(m_listedMarks);
    m_listedMarks = marks;
    CListBox categories(*this, IDC_CATEGORY);
    if (unchanged)
        categories.SetTopIndex(0);
    else
        FillCategoryList();
    RestoreSelection(categories, m_settings, "Last_Category");
    ReadSelection();
    if (unchanged && m_nCategoryId == m_nListedCategoryId) {
        CListBox(*this, IDC_SOURCE).SetTopIndex(0);
        CListBox(*this, IDC_TARGET).SetTopIndex(0);
    } else {
        FillUnitLists();
    }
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
    CUnitTable* units = m_catalogue.UnitTable();
    UnitTexts source, target;
    bool read;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        bool scales = units->HasScaleFields();
        read = m_catalogue.ReadChecked(units, [&] {
            source = ReadUnitTexts(units, m_nSourceId, scales);
            target = ReadUnitTexts(units, m_nTargetId, scales);
        });
    }
    // A table that could not be read has had its message; no amount is missing.
    if (!read) return;
    // An amount text of nothing but white space, or no unit with the ID, is a missing amount.
    UnitReading sourceUnit = ReadUnit(source), targetUnit = ReadUnit(target);
    if (sourceUnit.amount == StoredAmount::Blank) {
        MessageBox("Source Unit doesn't have the amount");
    } else if (targetUnit.amount == StoredAmount::Blank) {
        MessageBox("Target Unit doesn't have the amount");
    } else {
        // Two linear units give quantity x source amount / target amount, in that order.
        double result = 0;
        if (!sourceUnit.Converts() || !targetUnit.Converts()) {
            // Told once per unit and stored text while the page is active; the fields keep what
            // they show.
            const CalculationUnit units[] = {{m_nSourceId, m_szSourceName, &source},
                                             {m_nTargetId, m_szTargetName, &target}};
            std::string message = m_told.Tell(units, 2);
            if (!message.empty()) MessageBox(message.c_str());
        } else if (!ConvertQuantity(m_dQuantity, sourceUnit.scale, targetUnit.scale, &result)) {
            // A reciprocal quantity of 0, or an overflow. The quantity field keeps what it shows;
            // a result shown for another quantity goes, so that the two fields never disagree.
            if (m_dQuantity != m_dResultQuantity) ShowNoResult();
            MessageBox(kNotFinite);
        } else {
            // Adding +0 turns -0 into 0: "-0" in the result field would not pass the next exchange.
            m_dResult = result + 0.0;
            m_dResultQuantity = m_dQuantity;
            m_bNoResult = false;
            UpdateData(FALSE);
        }
    }
}

void CLengthPage::ReadSelection() {
    ReadListSelection(CListBox(*this, IDC_CATEGORY), m_nCategoryId, m_szCategoryName,
                      sizeof m_szCategoryName);
    ReadListSelection(CListBox(*this, IDC_SOURCE), m_nSourceId, m_szSourceName, sizeof m_szSourceName);
    ReadListSelection(CListBox(*this, IDC_TARGET), m_nTargetId, m_szTargetName, sizeof m_szTargetName);
}

void CLengthPage::FillCategoryList() {
    CListBox list(*this, IDC_CATEGORY);
    CListRedrawOff redraw(list);
    EmptyList(list);
    ItemList categories;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        CCategoryTable* table = m_catalogue.CategoryTable();
        m_catalogue.ReadChecked(table, [&] {
            categories = ItemList();
            WalkCategories(table, kConversionWalk, categories);
        });
    }
    FillTiming::Phase phase(FillTiming::LISTS);
    categories.Items().Fill(list, categories.Items().SortedOrder(list));
}

void CLengthPage::FillUnitLists() {
    CListBox source(*this, IDC_SOURCE), target(*this, IDC_TARGET);
    CListRedrawOff redrawSource(source), redrawTarget(target);
    EmptyList(source);
    EmptyList(target);
    m_nListedCategoryId = m_nCategoryId;
    // No category selected (ID 0) lists nothing, not even a stray unit whose CATID is "000".
    ItemList units;
    {
        FillTiming::Phase phase(FillTiming::TABLE);
        CUnitTable* table = m_catalogue.UnitTable();
        m_catalogue.ReadChecked(table, [&] {
            units = ItemList();
            WalkUnits(table, m_nCategoryId, kConversionWalk, units);
        });
    }
    // Both lists have the one order.
    FillTiming::Phase phase(FillTiming::LISTS);
    CListItems::Order order = units.Items().SortedOrder(source);
    units.Items().Fill(source, order);
    units.Items().Fill(target, order);
}

void CLengthPage::RestoreLastUnits() {
    char name[SETTING_BYTES];
    UnitSettingName(name, m_szCategoryName, "_Source");
    RestoreSelection(CListBox(*this, IDC_SOURCE), m_settings, name);
    UnitSettingName(name, m_szCategoryName, "_Target");
    RestoreSelection(CListBox(*this, IDC_TARGET), m_settings, name);
}

void CLengthPage::SaveLastCategory() {
    ReadSelection();
    SaveSetting("Last_Category", m_szCategoryName);
}

// Two writes of the settings file: a process that dies between them leaves the new source unit
// remembered beside the old target unit.
void CLengthPage::SaveLastUnits() {
    char name[SETTING_BYTES];
    UnitSettingName(name, m_szCategoryName, "_Source");
    SaveSetting(name, m_szSourceName);
    UnitSettingName(name, m_szCategoryName, "_Target");
    SaveSetting(name, m_szTargetName);
}

// The first setting that cannot be written is told of; the page keeps them all in memory.
void CLengthPage::SaveSetting(const char* name, const char* value) {
    if (m_settings.Write(name, value)) MessageBox(kNotSaved, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

void CLengthPage::OnSelchangeCategory() {
    FillTiming timing("Category change");
    Trace("OnSelchangeCategory_ Enter\n");
    ReadSelection();
    FillUnitLists();
    RestoreLastUnits();
    m_dQuantity = 1.0;
    UpdateData(FALSE);
    DoCalculate();
}

void CLengthPage::OnSelchangeSource() {
    FillTiming timing("Unit change");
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

// What the user types is readable whole as well; typing calculates nothing.
void CLengthPage::OnChangeSourceqty() { m_quantityFit.Fit(); }

void CLengthPage::OnKillfocusSourceqty() {
    // The sheet hides its windows as it closes, which takes the focus from the field as well;
    // that is not the user leaving the field, and a message box then would hold up the end.
    if (!IsWindowVisible(m_hWnd)) return;
    DoCalculate();
}

void CLengthPage::OnCalculateNow() { DoCalculate(); }

void CLengthPage::OnSwitchUnit() {
    CListBox sourceList(*this, IDC_SOURCE), targetList(*this, IDC_TARGET);
    int source = sourceList.GetCurSel();
    int target = targetList.GetCurSel();
    if (source < 0 || target < 0) return;
    sourceList.SetCurSel(target);
    targetList.SetCurSel(source);
    DoCalculate();
    SaveLastUnits();
}
