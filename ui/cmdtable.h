// Command tables: each dialog class lists its control notifications and their handlers in a
// table, which reads like a message map. In the class:
//
//     class CUnitPage : public CPropertyPage {
//         ...
//     private:
//         void OnAddUnit();
//         DECLARE_COMMAND_TABLE()
//     };
//
// and in its .cpp:
//
//     BEGIN_COMMAND_TABLE(CUnitPage, CPropertyPage)
//         ON_BN_CLICKED(IDC_ADD_UNIT, OnAddUnit)
//         ON_LBN_SELCHANGE(IDC_CATEGORY, OnSelchangeCategory)
//     END_COMMAND_TABLE()
//
// A notification the class does not list is looked up in its base class's table.
#ifndef UI_CMDTABLE_H
#define UI_CMDTABLE_H

#include <windows.h>

class CDialog;

typedef void (CDialog::*CommandHandler)();

struct CommandEntry {
    UINT nID;   // control ID
    UINT nCode; // notification code (BN_CLICKED, LBN_SELCHANGE, EN_SETFOCUS, ...)
    CommandHandler pfn;
};

struct CommandTable {
    const CommandTable* (*pfnGetBase)(); // the base class's table, or null
    const CommandEntry* pEntries;        // ends with an entry whose pfn is null
};

// Declares the table; leaves the access at protected.
#define DECLARE_COMMAND_TABLE()                                                                              \
protected:                                                                                                   \
    static const CommandTable* GetThisCommandTable();                                                        \
    const CommandTable* GetCommandTable() const override;

#define BEGIN_COMMAND_TABLE(theClass, baseClass)                                                             \
    const CommandTable* theClass::GetCommandTable() const { return GetThisCommandTable(); }                  \
    const CommandTable* theClass::GetThisCommandTable() {                                                    \
        typedef theClass ThisClass;                                                                          \
        typedef baseClass TheBaseClass;                                                                      \
        static const CommandEntry entries[] = {

#define ON_CONTROL(code, id, fn)                                                                             \
    {static_cast<UINT>(id), static_cast<UINT>(code), static_cast<CommandHandler>(&ThisClass::fn)},

#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)

#define END_COMMAND_TABLE()                                                                                  \
    { 0, 0, nullptr }                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const CommandTable table = {&TheBaseClass::GetThisCommandTable, entries};                         \
    return &table;                                                                                           \
    }

#endif
