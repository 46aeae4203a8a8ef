// Helpers of the Conversion page's scenarios: its fields, and the message boxes it shows.
#ifndef TESTS_GUI_CONVERSION_PAGE_H
#define TESTS_GUI_CONVERSION_PAGE_H

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/harness/gui.h"

namespace qvgui {

inline std::string Quantity(const App& app) { return app.Edit(IDC_SOURCEQTY).Text(); }
inline std::string Result(const App& app) { return app.Edit(IDC_RESULT).Text(); }
inline std::string Source(const App& app) { return app.List(IDC_SOURCE).SelectedName(); }
inline std::string Target(const App& app) { return app.List(IDC_TARGET).SelectedName(); }
inline std::string Category(const App& app) { return app.List(IDC_CATEGORY).SelectedName(); }

// Picks the source and the target unit as a user does, one click each.
inline void PickUnits(const App& app, const std::string& source, const std::string& target) {
    app.List(IDC_SOURCE).Select(source);
    app.List(IDC_TARGET).Select(target);
}

// Types the quantity and leaves the field for the category list: the field's loss of focus
// starts the calculation.
inline void EnterQuantity(const App& app, const std::string& text) {
    app.Edit(IDC_SOURCEQTY).Type(text);
    app.Focus(IDC_CATEGORY);
}

// Waits for a message box, checks that it is one of the program's own (its caption is the
// program's name, an OK button alone), presses OK and returns its text.
inline std::string AnswerMessage(const App& app, Icon icon = Icon::None) {
    MsgBox box = app.WaitMessageBox();
    std::string text = box.Text();
    EXPECT_EQ(box.Caption(), "quorvel") << text;
    EXPECT_EQ(box.Buttons(), std::vector<int>{IDOK}) << text;
    EXPECT_EQ(box.GetIcon(), icon) << text;
    box.Press(IDOK);
    return text;
}

// Fails when the program shows any window besides the sheet, such as a further message box.
inline void ExpectNoOtherWindow(const App& app) {
    app.Idle();
    std::vector<Window> others = app.OtherWindows();
    for (const Window& w : others) ADD_FAILURE() << "unexpected window \"" << w.Caption() << "\"";
}

// Moves to the tab's page when its activation shows a message box, which App::Tab cannot wait
// through: the sheet goes to the page (PSM_SETCURSEL, as for a click on the tab) and the box is
// answered. Returns the box's text.
inline std::string TabThroughMessage(const App& app, const std::string& tab) {
    std::vector<std::string> tabs = app.Tabs();
    auto it = std::find(tabs.begin(), tabs.end(), tab);
    if (it == tabs.end()) throw Failure("there is no tab \"" + tab + "\"");
    PostMessageA(app.Sheet().Hwnd(), PSM_SETCURSEL, static_cast<WPARAM>(it - tabs.begin()), 0);
    app.Idle();
    return AnswerMessage(app);
}

// QUORVEL.INI that points the program at its own folder and remembers the given [Last] lines.
inline std::string IniWithLast(const std::string& lastLines) {
    return "[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n[Last]\r\n" + lastLines;
}

// A quantity of the source unit and what the page shows for it in the target unit; switched is
// what Switch Unit then shows for the same quantity (null where a scenario does not switch).
struct ConversionCase {
    const char* category;
    const char* source;
    const char* target;
    const char* quantity;
    const char* result;
    const char* switched;
};

// Picks each case's category and units as a user does, types the quantity and checks the result.
inline void ExpectConversions(const App& app, const std::vector<ConversionCase>& cases) {
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " " + c.source + " in " + c.target);
        app.List(IDC_CATEGORY).Select(c.category);
        PickUnits(app, c.source, c.target);
        EnterQuantity(app, c.quantity);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Quantity(app), c.quantity);
        EXPECT_EQ(Result(app), c.result);
    }
}

inline constexpr char kSourceMissing[] = "Source Unit doesn't have the amount";
inline constexpr char kTargetMissing[] = "Target Unit doesn't have the amount";
inline constexpr char kNotFinite[] = "The result is not a finite number";
inline constexpr char kNotANumber[] = "Please enter a number.";

// What the page says of a unit whose stored amount cannot be right, with its stored text.
inline std::string AmountFault(const std::string& unit, const std::string& stored) {
    return "The unit \"" + unit + "\" has the amount \"" + stored + "\", which is not a positive number.";
}
// The message of a calculation with one such unit, or with two (source first).
inline std::string FaultMessage(const std::string& fault) {
    return fault + "\n\nCorrect it on the Unit Manager page: select the unit and click Edit Unit.";
}
inline std::string FaultMessage(const std::string& source, const std::string& target) {
    return source + "\n" + target +
           "\n\nCorrect them on the Unit Manager page: select each unit and click Edit Unit.";
}

} // namespace qvgui

#endif
