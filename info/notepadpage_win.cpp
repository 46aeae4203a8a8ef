#include "info/notepadpage.h"

#include "base/utf8.h"
#include "res/resource.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Posted by the focus handler: the dialog manager selects an edit's whole text right after
// giving it the focus, so the caret is put back to the start once that is done.
const UINT WM_QV_CARET_HOME = WM_APP + 1;

// The most of PREFIXES.TXT that the page shows, and the line that ends the text when the file
// is longer.
const DWORD kShownBytes = 64 * 1024;
const char kLeftOut[] =
    "\r\n[The rest of PREFIXES.TXT was left out: this page shows only its first 64 KB.]\r\n";

void CaretHome(HWND edit) {
    SendMessage(edit, EM_SETSEL, 0, 0);
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
}

} // namespace

BEGIN_COMMAND_TABLE(CNotepadPage, CPropertyPage)
ON_EN_SETFOCUS(IDC_PREFIXES_TEXT, OnSetfocusText)
END_COMMAND_TABLE()

CNotepadPage::CNotepadPage(const char* szRootDir) : CPropertyPage(IDD_PREFIXES) {
    m_nIDHelp = HELP_PREFIXES;
    m_szFilePath[0] = '\0';
    JoinPath(m_szFilePath, szRootDir, "PREFIXES.TXT", sizeof m_szFilePath);
}

CNotepadPage::~CNotepadPage() = default;

BOOL CNotepadPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetDlgItemText(IDC_PREFIXES_TEXT, "");
    if (!m_szFilePath[0]) return TRUE;

    // Read-only, shared with no other program, and only if the file exists.
    HANDLE file = CreateFileW(WideFromUtf8(m_szFilePath).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TRUE;
    DWORD high = 0;
    DWORD length = GetFileSize(file, &high);
    char* text = nullptr;
    bool failed = false;
    bool cut = false;
    DWORD read = 0;
    if (length == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        failed = true;
    } else {
        // Only the start of a long file is read: an edit filled with megabytes of text keeps the
        // page from appearing for seconds.
        cut = high != 0 || length > kShownBytes;
        DWORD wanted = cut ? kShownBytes : length;
        if (!(text = new (std::nothrow) char[wanted + sizeof kLeftOut + 1]) ||
            !ReadFile(file, text, wanted, &read, nullptr))
            failed = true;
        else
            text[read] = '\0'; // the text shown ends at the first zero byte
    }
    if (!failed && cut) {
        // The cut falls after the last whole line read, when there is one, and a line at the end
        // says what was left out.
        size_t shown = strlen(text);
        if (shown == read) {
            char* lastBreak = strrchr(text, '\n');
            if (lastBreak) shown = lastBreak + 1 - text;
        }
        memcpy(text + shown, kLeftOut, sizeof kLeftOut);
    }
    CloseHandle(file);
    if (failed) {
        char message[PATH_TEXT_BYTES + 64];
        snprintf(message, sizeof message, "Cannot read %s.", m_szFilePath);
        MessageBox(message, nullptr, MB_OK | MB_ICONSTOP);
    } else {
        SetDlgItemText(IDC_PREFIXES_TEXT, text);
    }
    delete[] text;
    return TRUE;
}

void CNotepadPage::OnSetfocusText() {
    HWND edit = GetDlgItem(IDC_PREFIXES_TEXT);
    CaretHome(edit);
    PostMessage(m_hWnd, WM_QV_CARET_HOME, 0, 0);
}

INT_PTR CNotepadPage::OnMessage(UINT msg, WPARAM, LPARAM) {
    if (msg != WM_QV_CARET_HOME) return FALSE;
    HWND edit = GetDlgItem(IDC_PREFIXES_TEXT);
    if (GetFocus() == edit) CaretHome(edit);
    return TRUE;
}
