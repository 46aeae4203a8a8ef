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

    // What the program did after a read of a table (CheckRead).
    enum ReadResult {
        // The table's context holds no error: what was read is the table's.
        READ_SOUND,
        // The read met damage to the index, which the user let the program rebuild: read again.
        READ_REBUILT,
        // The read failed and the user has been told; the program may be ending.
        READ_FAILED,
    };
    // To be called after reading the table. When its context holds an error, shows one message
    // that names the file at fault and the engine's cause; the other table is never affected.
    // Damage to the index comes with the offer to rebuild it from the tags the program knows:
    // Yes rebuilds it, No ends the program in order. A damaged table ends the program after its
    // message. Any other error (a failed read) is cleared, so the table is read again later.
    // Once the program is ending, tells nothing more and gives READ_FAILED for every table.
    ReadResult CheckRead(CTable* pTable);
    // Runs read, checks the table as CheckRead does, and runs read again after a rebuild; read
    // starts afresh each time. True when what read got is the whole table's.
    template <typename Read> bool ReadChecked(CTable* pTable, Read read) {
        read();
        ReadResult result = CheckRead(pTable);
        if (result != READ_REBUILT) return result == READ_SOUND;
        read();
        return CheckRead(pTable) == READ_SOUND;
    }

    // The unit table's context. Each table has a context of its own, so that an error of one
    // never refuses the other's reads or writes and every error names its own table.
    CODE4 m_code4;
    CODE4 m_categoryCode4;
    CUnitTable* m_pUnitTable = nullptr;
    CCategoryTable* m_pCategoryTable = nullptr;
    // The program's folder with a trailing backslash.
    char m_szRootDir[PATH_BYTES];

private:
    // Opens both tables from the data directory; on failure shows one message naming the table
    // and the engine's reason. Returns true when both are open.
    bool OpenTables(const char* szDataDir);
    void CloseTables();
    // Checks both tables once they are open (tablecheck_win.cpp): a damaged index is offered
    // for rebuilding, a damaged table is told. True when the program can go on.
    bool CheckTablesAtStart();
    // Tells that the table's index is missing, damaged or not the program's (`what`, with the
    // engine's `problem`) and offers to rebuild it. True when it was rebuilt; otherwise the
    // program is ending.
    bool OfferRebuild(CTable* pTable, const char* what, const char* problem);
    // Tells that the table itself is damaged; the program ends.
    void TellTableDamaged(CTable* pTable, const char* problem);
    // Ends the sheet's run (when it runs) with exit code 1; later reads tell nothing more.
    void EndInOrder();
    int ShowMessage(const char* text, UINT type);

    bool m_bEnding = false;
};

// The application object, as the pages reach it.
inline CConverterApp* GetConverterApp() { return static_cast<CConverterApp*>(AfxGetApp()); }

#endif
