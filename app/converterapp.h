// CConverterApp: the application object. It owns the table library's context, the two table
// wrappers and the program's folder, and its InitInstance runs the whole program: the pages get
// the tables through a CCatalogueService that it makes, and it tells that service's table
// problems with message boxes. The shell's own header: no page includes it.
#ifndef APP_CONVERTERAPP_H
#define APP_CONVERTERAPP_H

#ifndef QV_SHELL
#error "app/converterapp.h belongs to the shell: a page reaches the tables through app/catalogueservice.h"
#endif

#include "app/paths.h"
#include "app/tableproblemui.h"
#include "catalogue/tables.h"
#include "ui/app.h"

#include <memory>

class CCatalogueService;
class CMyPropertySheet;

class CConverterApp : public CWinApp, private ITableProblemUi {
public:
    CConverterApp();

    // Start-up, the sheet's modal run and shutdown; returns FALSE, so no message loop follows.
    BOOL InitInstance() override;
    // Sends the trace "Help context 0x%X\n", then opens the help.
    void WinHelp(DWORD context) override;

    // The unit table's context. Each table has a context of its own, so that an error of one
    // never refuses the other's reads or writes and every error names its own table.
    CODE4 m_code4;
    CODE4 m_categoryCode4;
    CUnitTable* m_pUnitTable = nullptr;
    CCategoryTable* m_pCategoryTable = nullptr;
    // The program's folder with a trailing backslash, in UTF-8.
    char m_szRootDir[PATH_TEXT_BYTES];

private:
    // Opens both tables from the data directory; on failure shows one message naming the table
    // and the engine's reason. Returns true when both are open.
    bool OpenTables(const char* szDataDir);
    void CloseTables();
    // Builds the sheet over the service and runs it modally; the sheet once its window is gone,
    // or null when it could not be built.
    std::unique_ptr<CMyPropertySheet> RunSheet(CCatalogueService& catalogue);

    // The service's table problems, told over the sheet while it runs (ITableProblemUi).
    void Tell(const char* text, Severity severity) override;
    bool AskRebuild(const char* text) override;
    // Ends the sheet's run (when it runs) with exit code 1.
    void EndInOrder() override;
    int ShowMessage(const char* text, UINT type);
};

#endif
