// CConverterApp: the application object. It owns the table library's context, the two table
// wrappers and the program's folder, and its InitInstance runs the whole program.
#ifndef APP_CONVERTERAPP_H
#define APP_CONVERTERAPP_H

#include "app/paths.h"
#include "catalogue/nextid.h"
#include "catalogue/tables.h"
#include "ui/app.h"

class CConverterApp : public CWinApp {
public:
    CConverterApp();

    // Start-up, the sheet's modal run and shutdown; returns FALSE, so no message loop follows.
    BOOL InitInstance() override;
    // Sends the trace "Help context 0x%X\n", then opens the help.
    void WinHelp(DWORD context) override;

    // The next free ID of the table as text (see catalogue/nextid.h); empty when it no longer
    // fits the ID field.
    char* NextId(CTable* pTable, char* szBuffer, size_t nCapacity) {
        return ::NextId(pTable, szBuffer, nCapacity);
    }
    template <size_t N> char* NextId(CTable* pTable, char (&szBuffer)[N]) {
        return ::NextId(pTable, szBuffer, N);
    }

    CODE4 m_code4;
    CUnitTable* m_pUnitTable = nullptr;
    CCategoryTable* m_pCategoryTable = nullptr;
    // The program's folder with a trailing backslash.
    char m_szRootDir[PATH_BYTES];

private:
    // Opens both tables from the data directory; on failure shows one message naming the table
    // and the engine's reason. Returns true when both are open.
    bool OpenTables(const char* szDataDir);
    void CloseTables();
};

// The application object, as the pages reach it.
inline CConverterApp* GetConverterApp() { return static_cast<CConverterApp*>(AfxGetApp()); }

#endif
