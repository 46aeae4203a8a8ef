#include "app/converterapp.h"

#include "app/mysheet.h"
#include "app/settings.h"
#include "app/trace.h"
#include "res/resource.h"

#include <cstdio>
#include <memory>

// The one application object; it exists before WinMain runs.
CConverterApp theApp;

CConverterApp::CConverterApp() {
    d4init(&m_code4);
    d4init(&m_categoryCode4);
    m_szRootDir[0] = '\0';
}

BOOL CConverterApp::InitInstance() {
    Enable3dControlsStatic();

    char szModule[PATH_BYTES];
    DWORD n = GetModuleFileNameA(nullptr, szModule, sizeof szModule);
    // A longer path comes back cut (and, on older systems, unterminated).
    szModule[n < sizeof szModule ? n : sizeof szModule - 1] = '\0';
    Trace("Running from %s\n", szModule);
    StripFileName(szModule, 1);
    snprintf(m_szRootDir, sizeof m_szRootDir, "%s", szModule);
    Trace("m_szRootDir=%s\n", m_szRootDir);

    char szSettings[PATH_BYTES];
    JoinPath(szSettings, m_szRootDir, "QUORVEL.INI", sizeof szSettings);
    SetProfileFile(szSettings);
    // First run: the file is created with both directories set to the program's folder.
    if (!FileExists(szSettings)) {
        WriteProfileText("Main_RootDir", m_szRootDir);
        WriteProfileText("Main_DataDir", m_szRootDir);
    }

    d4init(&m_code4);
    d4init(&m_categoryCode4);
    char szDataDir[PATH_BYTES];
    GetProfileText("Main_DataDir", szDataDir, sizeof szDataDir);

    if (OpenTables(szDataDir) && CheckTablesAtStart()) {
        std::unique_ptr<CMyPropertySheet> sheet;
        try {
            sheet.reset(new CMyPropertySheet(IDS_TITLE, nullptr, 0));
        } catch (...) {
            // Out of memory for the sheet: end in order, as below.
        }
        if (sheet) {
            m_pMainWnd = sheet.get();
            sheet->DoModal();
            m_pMainWnd = nullptr;
        } else {
            m_nExitCode = 1;
        }
        CloseTables();
        // The sheet and its pages go last; the sheet's window is already gone.
        sheet.reset();
    } else {
        m_nExitCode = 1;
        CloseTables();
    }
    return FALSE;
}

bool CConverterApp::OpenTables(const char* szDataDir) {
    char szUnit[PATH_BYTES];
    char szCategory[PATH_BYTES];
    JoinPath(szUnit, szDataDir, "UNIT.DBF", sizeof szUnit);
    JoinPath(szCategory, szDataDir, "CATEGORY.DBF", sizeof szCategory);
    // A missing or damaged index does not stop the open: the check that follows names it and
    // offers to rebuild it.
    m_code4.indexMode = CB_INDEX_OPTIONAL;
    m_categoryCode4.indexMode = CB_INDEX_OPTIONAL;
    m_pUnitTable = new (std::nothrow) CUnitTable(&m_code4, szUnit);
    m_pCategoryTable = new (std::nothrow) CCategoryTable(&m_categoryCode4, szCategory);

    // Only the first failure is told: the program ends after it.
    const char* failed = nullptr;
    CODE4* code4 = &m_code4;
    if (!m_pUnitTable || !m_pUnitTable->m_pData) {
        failed = szUnit;
    } else if (!m_pCategoryTable || !m_pCategoryTable->m_pData) {
        failed = szCategory;
        code4 = &m_categoryCode4;
    }
    if (!failed) return true;

    const char* reason = code4error(code4) ? code4error_text(code4) : "Not enough memory.";
    const char* advice =
        code4error_cause(code4) == CB_CAUSE_DAMAGED
            ? "\n\nRestore it from a backup copy, or run cbtool check on it to see what is wrong."
            : "";
    char message[1024];
    snprintf(message, sizeof message, "Cannot open the table %s.\n\n%s%s", failed, reason, advice);
    AfxMessageBox(message, MB_OK);
    return false;
}

void CConverterApp::CloseTables() {
    // Closing writes nothing that is not already flushed: every change is flushed when made.
    if (m_pUnitTable && m_pUnitTable->m_pData) {
        d4close(m_pUnitTable->m_pData);
        m_pUnitTable->m_pData = nullptr;
    }
    if (m_pCategoryTable && m_pCategoryTable->m_pData) {
        d4close(m_pCategoryTable->m_pData);
        m_pCategoryTable->m_pData = nullptr;
    }
    delete m_pUnitTable;
    m_pUnitTable = nullptr;
    delete m_pCategoryTable;
    m_pCategoryTable = nullptr;
}

void CConverterApp::WinHelp(DWORD context) {
    Trace("Help context 0x%X\n", static_cast<unsigned>(context));
    CWinApp::WinHelp(context);
}
