// CWnd's dialog-item calls: the handle each ID finds, kept between calls, and found again when
// the window it kept is gone, renumbered or no longer a child. The parents are message-only
// windows; their controls need a display (ui.cmake runs the test on one).
#include "ui/wnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A plain window of the test's own class: the parent of the controls.
HWND MakeParent() {
    static const ATOM kClass = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ui_wnd_test parent";
        return RegisterClassA(&wc);
    }();
    if (!kClass) return nullptr;
    return CreateWindowExA(0, "ui_wnd_test parent", "parent", 0, 0, 0, 100, 100, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// A control of the ID; a control that cannot be made fails the test (every check after it would
// compare null handles).
HWND MakeChild(HWND parent, int id, const char* text = "") {
    HWND child = CreateWindowExA(0, "STATIC", text, WS_CHILD, 0, 0, 50, 20, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(child, nullptr) << "control " << id;
    return child;
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        m_parent = MakeParent();
        ASSERT_NE(m_parent, nullptr);
        m_wnd.m_hWnd = m_parent;
    }
    void TearDown() override {
        if (m_other) DestroyWindow(m_other);
        if (m_parent) DestroyWindow(m_parent);
    }
    HWND m_parent = nullptr;
    HWND m_other = nullptr;
    CWnd m_wnd;
};

TEST_F(Windows, EachIdFindsWhatTheSystemFinds) {
    const int ids[] = {1000, 1001, 1005, IDOK};
    for (int id : ids) MakeChild(m_parent, id);
    for (int round = 0; round < 2; ++round)
        for (int id : ids) {
            SCOPED_TRACE(id);
            EXPECT_EQ(m_wnd.GetDlgItem(id), ::GetDlgItem(m_parent, id));
            EXPECT_NE(m_wnd.GetDlgItem(id), nullptr);
        }
    EXPECT_EQ(m_wnd.GetDlgItem(1002), nullptr);
    // A control made after a miss is found.
    HWND late = MakeChild(m_parent, 1002);
    EXPECT_EQ(m_wnd.GetDlgItem(1002), late);
}

TEST_F(Windows, AKeptHandleIsDroppedWhenItNoLongerAnswersToTheId) {
    HWND first = MakeChild(m_parent, 1000);
    ASSERT_EQ(m_wnd.GetDlgItem(1000), first);

    // Destroyed, then another control takes the ID.
    DestroyWindow(first);
    EXPECT_EQ(m_wnd.GetDlgItem(1000), nullptr);
    HWND second = MakeChild(m_parent, 1000);
    EXPECT_EQ(m_wnd.GetDlgItem(1000), second);

    // Renumbered: the old ID finds nothing, the new one finds it.
    SetWindowLongPtrA(second, GWLP_ID, 1007);
    EXPECT_EQ(m_wnd.GetDlgItem(1000), nullptr);
    EXPECT_EQ(m_wnd.GetDlgItem(1007), second);

    // Moved to another parent: no longer this window's item.
    m_other = MakeParent();
    ASSERT_NE(m_other, nullptr);
    SetParent(second, m_other);
    EXPECT_EQ(m_wnd.GetDlgItem(1007), nullptr);
}

TEST_F(Windows, AnotherWindowHandleStartsAfresh) {
    HWND mine = MakeChild(m_parent, 1000);
    ASSERT_EQ(m_wnd.GetDlgItem(1000), mine);
    m_other = MakeParent();
    ASSERT_NE(m_other, nullptr);
    HWND theirs = MakeChild(m_other, 1000);
    m_wnd.m_hWnd = m_other;
    EXPECT_EQ(m_wnd.GetDlgItem(1000), theirs);
    m_wnd.m_hWnd = nullptr;
    EXPECT_EQ(m_wnd.GetDlgItem(1000), nullptr);
    m_wnd.m_hWnd = m_parent;
    EXPECT_EQ(m_wnd.GetDlgItem(1000), mine);
}

TEST_F(Windows, ItemTextAndMessagesGoToTheControlOfTheId) {
    HWND label = MakeChild(m_parent, 1000, "before");
    char text[32];
    EXPECT_EQ(m_wnd.GetDlgItemText(1000, text, sizeof text), 6);
    EXPECT_EQ(std::string(text), "before");
    m_wnd.SetDlgItemText(1000, "after it");
    char direct[32] = "";
    GetWindowTextA(label, direct, sizeof direct);
    EXPECT_EQ(std::string(direct), "after it");
    // Cut to the buffer, as the system's call does.
    EXPECT_EQ(m_wnd.GetDlgItemText(1000, text, 4), 3);
    EXPECT_EQ(std::string(text), "aft");
    EXPECT_EQ(m_wnd.SendDlgItemMessage(1000, WM_GETTEXTLENGTH), 8);

    // No control of the ID: nothing sent, an empty text.
    strcpy(text, "stale");
    EXPECT_EQ(m_wnd.GetDlgItemText(1001, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "");
    EXPECT_EQ(m_wnd.SendDlgItemMessage(1001, WM_GETTEXTLENGTH), 0);
}

} // namespace
