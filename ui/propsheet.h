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

protected:
    // Runs the common controls' own initialisation (which creates the first page), then centres
    // the sheet on the screen. Overrides do their own steps and then call this.
    virtual BOOL OnInitDialog();

private:
    static LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default();

    char m_szCaption[256];
    CWnd* m_pParentWnd;
    UINT m_nStartPage;
    std::vector<CPropertyPage*> m_pages;
    WNDPROC m_pfnSuper = nullptr;
    // The message being handled, for Default().
    UINT m_msg = 0;
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
};

#endif
