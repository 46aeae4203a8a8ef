#include "ui/dialog.h"

#include "base/numtext.h"
#include "ui/app.h"
#include "ui/caught.h"

#include <cstdio>
#include <vector>

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // A message that arrives after this must not reach a half-destroyed object.
    Detach();
}

void CDialog::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    SetWindowLongPtr(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
}

void CDialog::Detach() {
    if (m_hWnd && reinterpret_cast<CDialog*>(GetWindowLongPtr(m_hWnd, DWLP_USER)) == this)
        SetWindowLongPtr(m_hWnd, DWLP_USER, 0);
    m_hWnd = nullptr;
}

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner && AfxGetApp() && AfxGetApp()->m_pMainWnd) owner = AfxGetApp()->m_pMainWnd->m_hWnd;
    if (!owner) owner = GetActiveWindow();
    m_bModal = true;
    INT_PTR result = DialogBoxParam(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_nIDTemplate), owner, DialogProc,
                                    reinterpret_cast<LPARAM>(this));
    m_bModal = false;
    return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

bool CDialog::IsModalDialog(HWND hwnd) {
    return hwnd && GetWindowLongPtr(hwnd, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(DialogProc);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    bool outer = m_bInExchange;
    m_bInExchange = true;
    DoDataExchange(&dx);
    m_bInExchange = outer;
    return dx.m_bFailed ? FALSE : TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnHelp() {
    if (AfxGetApp()) AfxGetApp()->WinHelp(HID_BASE_RESOURCE + m_nIDHelp);
}

BOOL CDialog::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

INT_PTR CDialog::OnMessage(UINT, WPARAM, LPARAM) { return FALSE; }

const CommandTable* CDialog::GetThisCommandTable() {
    static const CommandEntry none[] = {{0, 0, nullptr}};
    static const CommandTable table = {nullptr, none};
    return &table;
}

const CommandTable* CDialog::GetCommandTable() const { return GetThisCommandTable(); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // A control's notifications are dropped while the controls are being written or read.
    if (lParam != 0 && m_bInExchange) return TRUE;
    for (const CommandTable* t = GetCommandTable(); t; t = t->pfnGetBase ? t->pfnGetBase() : nullptr)
        for (const CommandEntry* e = t->pEntries; e->pfn; e++)
            if (e->nID == id && e->nCode == code) {
                (this->*e->pfn)();
                return TRUE;
            }
    if (code == BN_CLICKED) {
        if (id == IDOK) return OnOK(), TRUE;
        if (id == IDCANCEL) return OnCancel(), TRUE;
        if (id == IDHELP) return OnHelp(), TRUE;
    }
    return FALSE;
}

INT_PTR CDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        RECT before;
        GetWindowRect(m_hWnd, &before);
        BOOL focus = OnInitDialog();
        // A modal dialog that OnInitDialog did not move opens over the middle of its owner.
        RECT after;
        if (m_bModal && GetWindowRect(m_hWnd, &after) && after.left == before.left && after.top == before.top)
            CenterWindow(GetWindow(m_hWnd, GW_OWNER));
        return focus;
    }
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (!OnNotify(wParam, lParam, &result)) return FALSE;
        SetWindowLongPtr(m_hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_HELP:
        if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return TRUE;
        OnHelp();
        return TRUE;
    default: return OnMessage(msg, wParam, lParam);
    }
}

INT_PTR CDialog::Dispatch(CDialog* self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!self) return FALSE;
    if (msg == WM_INITDIALOG) self->Attach(hwnd);
    INT_PTR result = FALSE;
    try {
        result = self->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        // No exception leaves a window procedure; it is told, and the message counts as not
        // handled.
        char where[48];
        snprintf(where, sizeof where, "the procedure of dialog %u", self->m_nIDTemplate);
        ReportCaughtException(where, msg);
        result = FALSE;
    }
    if (msg == WM_NCDESTROY) self->Detach();
    return result;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CDialog* self = msg == WM_INITDIALOG ? reinterpret_cast<CDialog*>(lParam)
                                         : reinterpret_cast<CDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
    return Dispatch(self, hwnd, msg, wParam, lParam);
}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND ctrl = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!ctrl) m_bFailed = true;
    return ctrl;
}

void CDataExchange::Fail(HWND hCtrl) {
    m_bFailed = true;
    if (!hCtrl) return;
    ::SetFocus(hCtrl);
    ::SendMessage(hCtrl, EM_SETSEL, 0, -1);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    if (pDX->m_bFailed) return;
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (!ctrl) return;
    if (!pDX->m_bSaveAndValidate) {
        SetWindowText(ctrl, value);
        return;
    }
    int length = GetWindowTextLength(ctrl);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowText(ctrl, text.data(), static_cast<int>(text.size()));
    value = text.data();
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { DDX_Text(pDX, nIDC, value, 15); }

void DDX_Text(CDataExchange* pDX, int nIDC, double& value, int precision, char separator) {
    if (pDX->m_bFailed) return;
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (!ctrl) return;
    if (!pDX->m_bSaveAndValidate) {
        char text[64];
        FormatGeneral(value, precision, text, sizeof text);
        SetDecimalSeparator(text, separator);
        SetWindowText(ctrl, text);
        return;
    }
    char text[EXCHANGE_READ_LIMIT + 1];
    GetWindowText(ctrl, text, sizeof text);
    if (ParseExchangeNumber(text, &value, separator)) return;
    pDX->m_pDlgWnd->MessageBox("Please enter a number.", nullptr, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail(ctrl);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    if (pDX->m_bFailed) return;
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (!ctrl) return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(ctrl, BM_GETCHECK, 0, 0));
    else
        SendMessage(ctrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
