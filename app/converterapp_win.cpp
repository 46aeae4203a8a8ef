#include "app/converterapp.h"

#include "app/catalogueservice.h"
#include "app/mysheet.h"
#include "app/settings.h"
#include "app/trace.h"
#include "res/resource.h"
#include "ui/caught.h"

#include <commctrl.h>
#include <cstdio>
#include <memory>
#include <vector>

// The one application object; it exists before WinMain runs.
CConverterApp theApp;

namespace {

// First run: the settings file is created with both directories set to the program's folder. A
// file without a RootDir has not been started from yet, such as the one the zip carries with the
// first conversion to show: it gets the program's folder as RootDir, and as DataDir unless it
// names one. A file that has a RootDir is left as it is. A new file is UTF-16, so that it holds a
// folder of any name; the folder is written as the code page spells it where the drive gives such
// a form, so that a reader of the file in the code page (an earlier version) finds it too.
void WriteFirstSettings(const char* szSettings, const char* szFolder) {
    bool bNewFile = !FileExists(szSettings);
    bool bFirstRun = bNewFile;
    bool bDataDir = bNewFile;
    if (!bNewFile) {
        char szValue[8];
        GetProfileText("Main_RootDir", szValue, sizeof szValue);
        bFirstRun = szValue[0] == '\0';
        GetProfileText("Main_DataDir", szValue, sizeof szValue);
        bDataDir = bFirstRun && szValue[0] == '\0';
    }
    if (!bFirstRun) return;
    if (bNewFile) CreateProfileFile();
    WriteProfilePath("Main_RootDir", szFolder);
    if (bDataDir) WriteProfilePath("Main_DataDir", szFolder);
}

} // namespace

CConverterApp::CConverterApp() {
    // An exception that the framework stops at a window procedure or at WinMain is traced.
    SetCaughtSink([](const char* text) { Trace("%s", text); });
    d4init(&m_code4);
    d4init(&m_categoryCode4);
    m_szRootDir[0] = '\0';
}

BOOL CConverterApp::InitInstance() {
    Enable3dControlsStatic();

    ProgramLocation location;
    // Room for the longest path the platform gives, in UTF-8, and the words around it.
    std::vector<char> szProblem(3 * 32768 + 512);
    if (!FindProgramFolder(&location, szProblem.data(), szProblem.size())) {
        // Without its folder the program finds neither its settings nor its tables.
        AfxMessageBox(szProblem.data(), MB_OK);
        m_nExitCode = 1;
        return FALSE;
    }
    snprintf(m_szRootDir, sizeof m_szRootDir, "%s", location.folder.c_str());
    // The help file lies beside the program: named after the path found, it is found too.
    NameAfter(location.program.c_str());
    // The trace channel takes text in the code page, so it gets the paths as the code page spells them.
    Trace("Running from %s\n", AnsiText(location.spelledProgram.c_str()).c_str());
    Trace("m_szRootDir=%s\n", AnsiText(location.spelledFolder.c_str()).c_str());

    char szSettings[PATH_TEXT_BYTES];
    JoinPath(szSettings, m_szRootDir, "QUORVEL.INI", sizeof szSettings);
    SetProfileFile(szSettings);
    WriteFirstSettings(szSettings, location.spelledFolder.c_str());

    d4init(&m_code4);
    d4init(&m_categoryCode4);
    // Each write that a later one relies on reaches the disk first: a power cut, whatever the
    // disk wrote back of the rest, leaves the catalogue as the last flush left it, or with the
    // change in flight whole.
    m_code4.fsyncOnFlush = m_categoryCode4.fsyncOnFlush = CB_FSYNC_ORDERED;
    // Read whole, so that a folder too long for the table paths is told, not cut.
    std::vector<char> szDataDir(3 * 32768);
    GetProfilePath("Main_DataDir", szDataDir.data(), static_cast<int>(szDataDir.size()));
    if (!FolderFits(szDataDir.data())) {
        char szRemedy[PATH_TEXT_BYTES + 64];
        snprintf(szRemedy, sizeof szRemedy, "Set DataDir in %s to a folder with a shorter path.", szSettings);
        std::vector<char> message(szDataDir.size() + sizeof szRemedy + 256);
        LongFolderMessage(message.data(), message.size(), "The data folder (DataDir)", szDataDir.data(),
                          szRemedy);
        AfxMessageBox(message.data(), MB_OK);
        m_nExitCode = 1;
        return FALSE;
    }

    if (OpenTables(szDataDir.data())) {
        // The service outlives the sheet, whose pages hold it.
        CCatalogueService catalogue(m_pUnitTable, m_pCategoryTable, *this);
        std::unique_ptr<CMyPropertySheet> sheet;
        if (catalogue.CheckTablesAtStart()) sheet = RunSheet(catalogue);
        if (!sheet) m_nExitCode = 1;
        CloseTables();
        // The sheet and its pages go last; the sheet's window is already gone.
        sheet.reset();
    } else {
        m_nExitCode = 1;
        CloseTables();
    }
    return FALSE;
}

std::unique_ptr<CMyPropertySheet> CConverterApp::RunSheet(CCatalogueService& catalogue) {
    std::unique_ptr<CMyPropertySheet> sheet;
    try {
        sheet.reset(new CMyPropertySheet(IDS_TITLE, catalogue, m_szRootDir));
    } catch (...) {
        // Out of memory for the sheet: the program ends in order.
        return nullptr;
    }
    m_pMainWnd = sheet.get();
    sheet->DoModal();
    m_pMainWnd = nullptr;
    return sheet;
}

bool CConverterApp::OpenTables(const char* szDataDir) {
    char szUnit[PATH_TEXT_BYTES];
    char szCategory[PATH_TEXT_BYTES];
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
    // Room for the whole path in UTF-8 and the engine's reason.
    char message[2 * PATH_TEXT_BYTES + 512];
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

int CConverterApp::ShowMessage(const char* text, UINT type) {
    return m_pMainWnd ? m_pMainWnd->MessageBox(text, nullptr, type) : AfxMessageBox(text, type);
}

void CConverterApp::Tell(const char* text, Severity severity) {
    // A refused change is the program's own message; a failed read warns, damage stops.
    UINT icon = severity == FATAL ? MB_ICONSTOP : severity == FAILED ? MB_ICONEXCLAMATION : 0;
    ShowMessage(text, MB_OK | icon);
}

bool CConverterApp::AskRebuild(const char* text) {
    return ShowMessage(text, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void CConverterApp::EndInOrder() {
    m_nExitCode = 1;
    // Posted: the read that found the damage may run inside the sheet's own change of page.
    if (m_pMainWnd) ::PostMessage(m_pMainWnd->m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}
