// CDialog: a dialog from a template, modal (DoModal) or as a property page (CPropertyPage).
// One static dialog procedure finds the object and calls its unpacked handlers: OnInitDialog,
// OnCommand (through the class's command table), OnNotify, OnHelp.
#ifndef UI_DIALOG_H
#define UI_DIALOG_H

#include "base/cstring.h"
#include "ui/cmdtable.h"
#include "ui/wnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog modally, owned by the given parent or else by the main window. IDOK or
    // IDCANCEL (the argument given to EndDialog), -1 when the dialog cannot be created.
    INT_PTR DoModal();
    void EndDialog(int result);

    // Writes the controls from the members (FALSE) or reads and checks them (TRUE) through
    // DoDataExchange. Reading stops at the first field that does not pass, which then has the
    // focus; the result is FALSE. Control notifications to this dialog are dropped meanwhile.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The help number: the template number unless a constructor sets another.
    UINT m_nIDHelp;

    // Whether the window is a modal dialog of this framework (made by DoModal).
    static bool IsModalDialog(HWND hwnd);

protected:
    // Writes the controls (UpdateData(FALSE)); TRUE lets the dialog manager place the focus.
    virtual BOOL OnInitDialog();
    // Enter and the OK button: reads the controls and ends with IDOK when they pass.
    virtual void OnOK();
    // Esc, Cancel and the close box: ends with IDCANCEL.
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // F1 (without Shift, Ctrl or Alt): help at HID_BASE_RESOURCE plus m_nIDHelp.
    virtual void OnHelp();
    // WM_NOTIFY: TRUE when handled, with the result in *pResult.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Any other message; returns what a dialog procedure returns (FALSE: not handled).
    virtual INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    static const CommandTable* GetThisCommandTable();
    virtual const CommandTable* GetCommandTable() const;
    // WM_COMMAND: the command tables from this class down to CDialog, then IDOK, IDCANCEL and
    // IDHELP. A control's notification is dropped while UpdateData runs. TRUE when handled.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    // The dialog procedure of modal dialogs: WM_INITDIALOG carries the object.
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Both procedures end here once the object is known; no exception leaves it.
    static INT_PTR Dispatch(CDialog* self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    bool m_bModal = false;

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void Attach(HWND hwnd);
    void Detach();

    bool m_bInExchange = false;
};

// The state of one UpdateData run, passed to DoDataExchange and the DDX_ routines.
class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
        : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}

    // The control, or null (which fails the exchange) when the dialog has none of that ID.
    HWND PrepareCtrl(int nIDC);
    // Ends the exchange: the control gets the focus with its whole text selected.
    void Fail(HWND hCtrl);

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool m_bFailed = false;
};

// The exchanges. Each does nothing once the exchange has failed.
// Text: the control's whole text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// A number: written as "%.*g" with 15 digits and a three-digit exponent; read from the first
// 31 characters, which must be one number with only blanks and tabs around it (d or D may
// introduce the exponent; a zero value must be written with a leading '0'). A text that does
// not pass shows "Please enter a number." and fails the exchange; the member keeps its value.
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
// The same, written with `precision` significant digits instead of 15, and with `separator` in
// place of the decimal point, which reading then takes where the point would be and refuses
// the point itself ("1,5" for one and a half).
void DDX_Text(CDataExchange* pDX, int nIDC, double& value, int precision, char separator = '.');
// A check box: 0 clear, 1 ticked (2 indeterminate).
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

#endif
