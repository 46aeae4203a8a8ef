// CLengthPage: the Conversion page. The user picks a category, a source and a target unit and
// types a quantity; the page shows it in the target unit through the category's base value (for
// linear units quantity x source amount / target amount), and remembers the last category and
// each category's last units in the settings file.
#ifndef CONVERSION_LENGTHPAGE_H
#define CONVERSION_LENGTHPAGE_H

#include "catalogue/marks.h"
#include "catalogue/schema.h"
#include "catalogue/unitread.h"
#include "conversion/pagesettings.h"
#include "ui/fieldfont.h"
#include "ui/font.h"
#include "ui/proppage.h"

#include <cmath>

class CCatalogueService;

class CLengthPage : public CPropertyPage {
public:
    // The page reads both tables through the service, which outlives it.
    explicit CLengthPage(CCatalogueService& catalogue);
    ~CLengthPage() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Names of categories and units: at most the schema's 29 characters and the terminator.
    enum { NAME_BYTES = schema::kUnitName.len + 1 };
    static_assert(schema::kCategoryName.len == schema::kUnitName.len, "one name size for both lists");

    void EnableKeys();
    void DoCalculate();
    void ReadSelection();
    void FillCategoryList();
    void FillUnitLists();
    void RestoreLastUnits();
    void SaveLastCategory();
    void SaveLastUnits();
    // WriteProfileText through the page's settings, which keep what the file refuses.
    void SaveSetting(const char* name, const char* value);
    void FitFields();
    void ShowNoResult();

    void OnSelchangeCategory();
    void OnSelchangeSource();
    void OnSelchangeTarget();
    void OnSetfocusSourceqty();
    void OnChangeSourceqty();
    void OnKillfocusSourceqty();
    void OnCalculateNow();
    void OnSwitchUnit();
    // The result field's menu of precisions, decimal separators and the every-unit window; at
    // is where the user asked for it.
    void OnResultMenu(LPARAM at);
    // The menu's "Show in every unit" and Ctrl+L: the quantity in every unit of the lists.
    void OnShowEveryUnit();
    // The menu's decimal separators: the fields show and read numbers with it from now on.
    void ChangeDecimalSeparator(char separator);

    CCatalogueService& m_catalogue;
    // The snapshot of the three lists that ReadSelection takes; ID 0 and "" when none.
    char m_szCategoryName[NAME_BYTES] = "";
    char m_szSourceName[NAME_BYTES] = "";
    char m_szTargetName[NAME_BYTES] = "";
    int m_nCategoryId = 0;
    int m_nSourceId = 0;
    int m_nTargetId = 0;
    // The two tables' change marks as they stood before the last activation filled the lists,
    // and the category whose units the unit lists hold (-1: none).
    CListedMarks m_listedMarks;
    int m_nListedCategoryId = -1;
    // The fixed-pitch font of the quantity and result fields, and the narrower renderings that
    // each field gets for a text that does not fit it.
    CFont m_font;
    CFieldFont m_quantityFit;
    CFieldFont m_resultFit;
    // Significant digits of the result field: the setting "Main_Precision", 15 without it.
    int m_nPrecision = 15;
    // The decimal separator of both fields: the setting "Main_DecimalSeparator", a point without it.
    char m_chDecimal = '.';
    double m_dResult = 0.0;
    double m_dQuantity = 0.0;
    // The quantity that the result shown was calculated for; none (NaN) for the first "0".
    double m_dResultQuantity = NAN;
    // Set while the result field is empty: the last calculation gave no result for a quantity
    // other than the one of the result shown before.
    bool m_bNoResult = false;
    // Set while DoCalculate runs, and while the every-unit window is open. A message box or
    // window takes the focus from the quantity field, whose kill-focus would otherwise start a
    // second calculation inside the first.
    bool m_bCalculating = false;
    // The units whose stored amount, offset or reciprocal flag cannot be right and that the page
    // has told of since it became active.
    CToldUnits m_told;
    // The remembered choices, with those that the settings file refused kept for the run.
    CPageSettings m_settings;

    DECLARE_COMMAND_TABLE()
};

#endif
