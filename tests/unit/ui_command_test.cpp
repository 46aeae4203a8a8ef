// Command tables: which handler a control notification reaches.
#include "ui/caught.h"
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class CBaseProbe : public CDialog {
public:
    CBaseProbe() : CDialog(100) {}
    std::string m_log;
    BOOL Command(UINT id, UINT code, bool fromControl = true) {
        return OnCommand(MAKEWPARAM(id, code), fromControl ? reinterpret_cast<LPARAM>(this) : 0);
    }

protected:
    void OnOK() override { m_log += "OK;"; }
    void OnCancel() override { m_log += "Cancel;"; }
    void OnHelp() override { m_log += "Help;"; }

private:
    void OnBaseClick() { m_log += "base 1008;"; }
    void OnShared() { m_log += "base 1009;"; }
    DECLARE_COMMAND_TABLE()
};

BEGIN_COMMAND_TABLE(CBaseProbe, CDialog)
ON_BN_CLICKED(1008, OnBaseClick)
ON_BN_CLICKED(1009, OnShared)
END_COMMAND_TABLE()

class CDerivedProbe : public CBaseProbe {
public:
    // Runs UpdateData and, inside its exchange, delivers a control notification.
    UINT m_nDuringExchange = 0;

protected:
    void DoDataExchange(CDataExchange*) override {
        if (m_nDuringExchange) m_log += Command(m_nDuringExchange, LBN_SELCHANGE) ? "dropped;" : "unhandled;";
    }

private:
    void OnSelchangeCategory() { m_log += "selchange 1005;"; }
    void OnSetfocusQuantity() { m_log += "setfocus 1000;"; }
    void OnKillfocusQuantity() { m_log += "killfocus 1000;"; }
    void OnOverride() { m_log += "derived 1009;"; }
    DECLARE_COMMAND_TABLE()
};

BEGIN_COMMAND_TABLE(CDerivedProbe, CBaseProbe)
ON_LBN_SELCHANGE(1005, OnSelchangeCategory)
ON_EN_SETFOCUS(1000, OnSetfocusQuantity)
ON_EN_KILLFOCUS(1000, OnKillfocusQuantity)
ON_BN_CLICKED(1009, OnOverride)
END_COMMAND_TABLE()

TEST(CommandTable, RoutesEachNotificationToItsHandler) {
    CDerivedProbe probe;
    EXPECT_TRUE(probe.Command(1005, LBN_SELCHANGE));
    EXPECT_TRUE(probe.Command(1000, EN_SETFOCUS));
    EXPECT_TRUE(probe.Command(1000, EN_KILLFOCUS));
    EXPECT_EQ(probe.m_log, "selchange 1005;setfocus 1000;killfocus 1000;");
}

TEST(CommandTable, TheDerivedClassComesFirstThenItsBase) {
    CDerivedProbe probe;
    EXPECT_TRUE(probe.Command(1009, BN_CLICKED));
    EXPECT_TRUE(probe.Command(1008, BN_CLICKED));
    EXPECT_EQ(probe.m_log, "derived 1009;base 1008;");
}

TEST(CommandTable, UnlistedNotificationsAreNotHandled) {
    CDerivedProbe probe;
    EXPECT_FALSE(probe.Command(1005, LBN_DBLCLK));
    EXPECT_FALSE(probe.Command(1001, LBN_SELCHANGE));
    EXPECT_FALSE(probe.Command(1000, EN_CHANGE));
    EXPECT_EQ(probe.m_log, "");
}

TEST(CommandTable, StandardButtonsReachOkCancelAndHelp) {
    CDerivedProbe probe;
    EXPECT_TRUE(probe.Command(IDOK, BN_CLICKED, false));
    EXPECT_TRUE(probe.Command(IDCANCEL, BN_CLICKED));
    EXPECT_TRUE(probe.Command(IDHELP, BN_CLICKED));
    EXPECT_EQ(probe.m_log, "OK;Cancel;Help;");
}

TEST(CommandTable, NotificationsAreDroppedWhileAnExchangeRuns) {
    CDerivedProbe probe;
    probe.m_nDuringExchange = 1005;
    EXPECT_TRUE(probe.UpdateData(FALSE));
    EXPECT_EQ(probe.m_log, "dropped;") << "the handler must not run inside the exchange";
    probe.m_log.clear();
    EXPECT_TRUE(probe.Command(1005, LBN_SELCHANGE));
    EXPECT_EQ(probe.m_log, "selchange 1005;") << "after the exchange it runs again";
}

// A handler that throws what it is given, and the texts the framework hands to the sink.
class CThrowingProbe : public CDialog {
public:
    CThrowingProbe() : CDialog(129) {}
    std::function<void()> m_throw;
    // Delivers the button's click as the dialog procedure would, without a window.
    INT_PTR Click() { return Dispatch(this, nullptr, WM_COMMAND, MAKEWPARAM(1011, BN_CLICKED), 1); }

private:
    void OnThrow() { m_throw(); }
    DECLARE_COMMAND_TABLE()
};

BEGIN_COMMAND_TABLE(CThrowingProbe, CDialog)
ON_BN_CLICKED(1011, OnThrow)
END_COMMAND_TABLE()

std::vector<std::string> g_caught;

class CaughtExceptions : public ::testing::Test {
protected:
    void SetUp() override {
        g_caught.clear();
        m_previous = SetCaughtSink([](const char* text) { g_caught.push_back(text); });
    }
    void TearDown() override { SetCaughtSink(m_previous); }

    CaughtSink m_previous = nullptr;
};

TEST_F(CaughtExceptions, AnExceptionStoppedAtTheDialogProcedureIsToldWithItsMessage) {
    const std::string longWhat(400, 'w');
    const std::string at = "Exception in the procedure of dialog 129 at message 0x111: ";
    struct Case {
        const char* what;
        std::function<void()> thrower;
        std::string told;
    } cases[] = {
        {"a std::exception", [] { throw std::runtime_error("no room for the list"); },
         at + "no room for the list\n"},
        {"a bad_alloc", [] { throw std::bad_alloc(); }, at + std::bad_alloc().what() + "\n"},
        {"not a std::exception", [] { throw 42; }, at + "an exception of unknown type\n"},
        {"a long text, cut", [&] { throw std::runtime_error(longWhat); },
         (at + longWhat).substr(0, CAUGHT_TEXT_BYTES - 2) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_caught.clear();
        CThrowingProbe probe;
        probe.m_throw = c.thrower;
        EXPECT_EQ(probe.Click(), FALSE) << "the message counts as not handled";
        EXPECT_EQ(g_caught, std::vector<std::string>{c.told});
    }
}

TEST_F(CaughtExceptions, AHandlerThatReturnsTellsNothingAndWithoutASinkNothingIsTold) {
    CThrowingProbe probe;
    probe.m_throw = [] {};
    EXPECT_EQ(probe.Click(), TRUE);
    EXPECT_TRUE(g_caught.empty());

    SetCaughtSink(nullptr);
    probe.m_throw = [] { throw std::runtime_error("unseen"); };
    EXPECT_EQ(probe.Click(), FALSE);
    EXPECT_TRUE(g_caught.empty());
}

TEST_F(CaughtExceptions, OutsideAWindowMessageOnlyThePlaceIsNamed) {
    try {
        throw std::runtime_error("no sheet");
    } catch (...) {
        ReportCaughtException("WinMain");
    }
    EXPECT_EQ(g_caught, std::vector<std::string>{"Exception in WinMain: no sheet\n"});
}

} // namespace
