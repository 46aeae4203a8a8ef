// The Conversion page's decimal separator, through the real program: chosen in the result
// field's menu and kept in [Main]; with the comma both fields and the every-unit window write
// numbers with a comma, and the quantity field reads a comma and refuses a point; with the point,
// or without the setting, they work as they always have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gui/conversion_page.h"

using namespace qvgui;

namespace {

const char kCalculated[] = "DoCalculate\n";
// In the result field's menu, after the five precisions.
const int kPointItem = 5;
const int kCommaItem = 6;

void ChooseFromResultMenu(const App& app, int item) {
    app.Edit(IDC_RESULT).RightClick();
    app.ChooseMenuItem(item);
}

// The settings file of a program on Length, foot to inch, with this [Main] line besides the
// folders.
std::string IniWithMain(const std::string& mainLine) {
    return "[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n" + mainLine +
           "[Last]\r\nCategory=Length\r\nLength_Source=foot\r\nLength_Target=inch\r\n";
}

struct Typed {
    const char* text;
    bool passes;
    const char* quantity; // what the field shows afterwards
    const char* result;
};

// Types each quantity and leaves the field; a text that does not pass brings the exchange's
// message, and the page goes on with the quantity before it, which it writes back.
void ExpectTyped(const App& app, const std::vector<Typed>& cases) {
    for (const Typed& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.text + "\"");
        app.Edit(IDC_SOURCEQTY).Type(c.text);
        app.Focus(IDC_CATEGORY);
        if (!c.passes) {
            EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
        }
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Quantity(app), c.quantity);
        EXPECT_EQ(Result(app), c.result);
    }
}

TEST(DecimalSeparator, TheCommaChosenInTheResultMenuIsKeptAndBothFieldsUseIt) {
    App app = App::Start(Fixture("conversion").Ini(IniWithMain("")));
    EXPECT_EQ(Result(app), "12");
    EnterQuantity(app, "0.5");
    EXPECT_FALSE(app.Ini().Has("Main", "DecimalSeparator")) << "nothing is stored until the user chooses";
    app.ClearTrace();
    ChooseFromResultMenu(app, kCommaItem);
    EXPECT_EQ(app.Ini().Get("Main", "DecimalSeparator"), "comma");
    EXPECT_EQ(app.TraceCount(kCalculated), 1);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Quantity(app), "0,5");
    EXPECT_EQ(Result(app), "6");
    ExpectTyped(app, {
                         {"1,5", true, "1,5", "18"},
                         {"  2,5 ", true, "2,5", "30"},
                         {",5", true, "0,5", "6"},
                         {"1e3", true, "1000", "12000"},
                         {"0,1", true, "0,1", "1,2"},
                         {"1.5", false, "0,1", "1,2"},
                         {"1,5,2", false, "0,1", "1,2"},
                         {"1.000,5", false, "0,1", "1,2"},
                     });
    // The every-unit window writes its numbers as the fields do.
    app.Focus(IDC_SOURCE);
    app.Type(std::string(1, 'L' - '@'));
    Window window = app.WaitDialog(IDD_EVERY_UNIT);
    EXPECT_EQ(window.Item(IDC_EVERY_UNIT_HEADING).Text(), "0,1 foot in every unit of Length:");
    std::vector<std::vector<std::string>> rows = window.ListViewOf(IDC_EVERY_UNIT_LIST).Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"metre", "0,03048"}), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"inch", "1,2"}), rows.end());
    ClearClipboard();
    app.CtrlC();
    EXPECT_NE(ClipboardText().find("\r\nmetre\t0,03048\r\n"), std::string::npos) << ClipboardText();
    app.Key(VK_ESCAPE);
    EXPECT_TRUE(window.WaitClosed());
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);

    app = App::Start(app.SharedDir());
    PickUnits(app, "inch", "foot");
    EXPECT_EQ(Result(app), "0,0833333333333333") << "after a restart";
    ChooseFromResultMenu(app, kPointItem);
    EXPECT_EQ(app.Ini().Get("Main", "DecimalSeparator"), "point");
    EXPECT_EQ(Result(app), "0.0833333333333333");
    PickUnits(app, "foot", "inch");
    ExpectTyped(app, {{"1.5", true, "1.5", "18"}, {"1,5", false, "1.5", "18"}});
    app.Exit();
}

TEST(DecimalSeparator, ChangingItWritesTheFieldsNumbersWithTheNewSeparator) {
    struct Case {
        const char* typed; // before the choice, not yet calculated
        int item;
        const char* quantity;
        const char* result;
        bool message;
    };
    const Case cases[] = {
        // Typed with the separator of the moment: written with the new one.
        {"2.5", kCommaItem, "2,5", "30", false},
        {"0,25", kPointItem, "0.25", "3", false},
        // Typed with the separator about to be chosen: read once it is.
        {"1,5", kCommaItem, "1,5", "18", false},
        // The same choice again changes nothing.
        {"0,5", kCommaItem, "0,5", "6", false},
        // Neither way a number: the message, and the quantity before it in the new form.
        {"abc", kPointItem, "0.5", "6", true},
    };
    App app = App::Start(Fixture("conversion").Ini(IniWithMain("")));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\", menu item " + std::to_string(c.item));
        app.Edit(IDC_SOURCEQTY).Type(c.typed);
        ChooseFromResultMenu(app, c.item);
        if (c.message) {
            EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
        }
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Quantity(app), c.quantity);
        EXPECT_EQ(Result(app), c.result);
    }
    app.Exit();
}

TEST(DecimalSeparator, OnlyTheStoredWordCommaInAnyCaseChoosesTheComma) {
    struct Case {
        const char* stored; // null: no setting at all
        const char* result; // 0.5 foot in inch... 1 inch in foot
        const char* passing;
        const char* refused;
    };
    const Case cases[] = {
        {nullptr, "0.0833333333333333", "1.5", "1,5"},  {"", "0.0833333333333333", "1.5", "1,5"},
        {"point", "0.0833333333333333", "1.5", "1,5"},  {",", "0.0833333333333333", "1.5", "1,5"},
        {"commas", "0.0833333333333333", "1.5", "1,5"}, {"comma", "0,0833333333333333", "1,5", "1.5"},
        {"Comma", "0,0833333333333333", "1,5", "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        App app = App::Start(
            Fixture("conversion")
                .Ini(IniWithMain(c.stored ? std::string("DecimalSeparator=") + c.stored + "\r\n" : "")));
        PickUnits(app, "inch", "foot");
        EXPECT_EQ(Result(app), c.result);
        app.Edit(IDC_SOURCEQTY).Type(c.passing);
        app.Focus(IDC_CATEGORY);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Quantity(app), c.passing);
        app.Edit(IDC_SOURCEQTY).Type(c.refused);
        app.Focus(IDC_CATEGORY);
        EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
        EXPECT_EQ(Quantity(app), c.passing);
        app.Exit();
    }
}

} // namespace
