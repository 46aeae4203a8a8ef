// cbtool.exe convert under Wine beside the real program: it lists the categories and units in
// the order of the Conversion page's lists, gives the results the page shows, and reads the
// precision of the result field from the QUORVEL.INI beside it as the program reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gui/conversion_page.h"
#include "tests/gui/harness/process.h"

using namespace qvgui;

namespace {

// The shipped catalogue's source, beside the fixtures' folder.
const char kShippedCatalogue[] = "..\\..\\..\\data\\catalogue";

struct Output {
    int code;
    std::vector<std::string> lines;
};

// cbtool convert with these arguments, each quoted: its exit code and the lines it printed.
Output Convert(const std::string& tool, const std::vector<std::string>& args) {
    std::string command = "\"" + tool + "\" convert";
    for (const std::string& arg : args) command += " \"" + arg + "\"";
    std::string text;
    Output output = {RunTool(command, &text), {}};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        output.lines.push_back(line);
        at = end + 1;
    }
    return output;
}

// What follows the number on each line of a listing.
std::vector<std::string> ListedNames(const Output& output) {
    std::vector<std::string> names;
    for (const std::string& line : output.lines) names.push_back(line.substr(line.find(' ') + 1));
    return names;
}

TEST(CbtoolConvert, ListsTheShippedCategoriesAndUnitsInTheOrderOfThePagesListsWithItsResults) {
    App app = App::Start(Fixture(kShippedCatalogue));
    const std::string tool = BinDir() + "cbtool.exe";
    // Without its trailing backslash, which would escape the closing quote.
    std::string tables = app.Dir().TablesPath();
    tables.pop_back();
    // A category that is none lists them all.
    Output none = Convert(tool, {"1", "x", "--category", "?", "--data", tables});
    EXPECT_EQ(none.code, 2);
    std::vector<std::string> categories = app.List(IDC_CATEGORY).Names();
    ASSERT_EQ(none.lines.size(), categories.size() + 1);
    for (size_t i = 0; i < categories.size(); i++) EXPECT_EQ(none.lines[i + 1], "  " + categories[i]);
    for (const std::string& category : categories) {
        SCOPED_TRACE(category);
        app.List(IDC_CATEGORY).Select(category);
        std::vector<std::string> units = app.List(IDC_SOURCE).Names();
        ASSERT_GE(units.size(), 2u);
        // From the list's last unit, so that the first is a result of its own.
        PickUnits(app, units.back(), units.front());
        Output listing = Convert(tool, {"1", units.back(), "--category", category, "--data", tables});
        EXPECT_EQ(listing.code, 0);
        EXPECT_EQ(ListedNames(listing), units);
        ASSERT_FALSE(listing.lines.empty());
        EXPECT_EQ(listing.lines.front(), Result(app) + " " + units.front());
    }
    ExpectNoOtherWindow(app);
    app.Exit();
}

TEST(CbtoolConvert, BesideTheProgramItReadsTheTablesAndThePrecisionAsTheProgramDoes) {
    struct Conversion {
        const char* category;
        const char* source;
        const char* target;
        const char* quantity;
    };
    const Conversion conversions[] = {
        {"Temperature", "degree Fahrenheit", "degree Celsius", "100"},
        {"Fuel", "mile per gallon (US)", "liter per 100 km", "30"},
        {"Speed", "minute per km", "km per hour", "4.5"},
    };
    // As the program reads Main_Precision: offered values, others, and texts it reads a number from.
    const char* const stored[] = {"8", "6", "abc", "7", "", " 10 ", "12abc", "0x0C", "\"12\""};
    for (const char* precision : stored) {
        SCOPED_TRACE(std::string("Precision=") + precision);
        App app = App::Start(Fixture("scales").Ini(std::string("[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n"
                                                               "Precision=") +
                                                   precision + "\r\n"));
        const std::string tool = app.Dir().Path() + "cbtool.exe";
        ASSERT_TRUE(CopyFileA((BinDir() + "cbtool.exe").c_str(), tool.c_str(), FALSE));
        for (const Conversion& c : conversions) {
            SCOPED_TRACE(std::string(c.quantity) + " " + c.source + " in " + c.target);
            app.List(IDC_CATEGORY).Select(c.category);
            PickUnits(app, c.source, c.target);
            EnterQuantity(app, c.quantity);
            Output output = Convert(tool, {c.quantity, c.source, c.target});
            EXPECT_EQ(output.code, 0);
            EXPECT_EQ(output.lines, std::vector<std::string>{Result(app)});
        }
        // The page's message, and its exit code.
        Output zero = Convert(tool, {"0", "liter per 100 km", "km per liter"});
        EXPECT_EQ(zero.code, 1);
        EXPECT_EQ(zero.lines, std::vector<std::string>{"The result is not a finite number"});
        app.Exit();
    }
}

} // namespace
