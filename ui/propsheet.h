// CPropertySheet: a modal tabbed sheet of CPropertyPages over the common controls' PropertySheet.
// The sheet's window is subclassed as it is created, so OnInitDialog runs in its WM_INITDIALOG.
#ifndef UI_PROPSHEET_H
#define UI_PROPSHEET_H

#include "ui/proppage.h"

#include <vector>

class CPropertySheet : public CWnd {
public:
    // The caption is a string resource.
    CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    // Pages are shown in the order they are added; the sheet does not own them.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    HWND GetTabControl() const;

    // Runs the sheet; its result is what PropertySheet returns.
    INT_PTR DoModal();

    // Window styles the sheet's window is made with besides its own (WS_MINIMIZEBOX); set
    // before DoModal.
    DWORD m_dwExtraStyle = 0;
    // The icon resource the sheet shows in its caption and in the task switcher, each at the size
    // the screen asks for; 0 for none. Set before DoModal.
    UINT m_nIDIcon = 0;

protected:
    // Runs the common controls' own initialisation (which creates the first page), gives the
    // sheet its icons, then centres it on the screen. Overrides do their own steps and then call
    // this.
    virtual BOOL OnInitDialog();

private:
    static LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
    static int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lParam);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default();

    char m_szCaption[256];
    CWnd* m_pParentWnd;
    UINT m_nStartPage;
    std::vector<CPropertyPage*> m_pages;
    // The icons OnInitDialog loaded for the window; destroyed with the object.
    std::vector<HICON> m_icons;
    WNDPROC m_pfnSuper = nullptr;
    // The message being handled, for Default().
    UINT m_msg = 0;
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
};

#endif
