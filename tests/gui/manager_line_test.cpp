// The Unit Manager's line under the unit list: what the selected unit is in its category's base
// unit, for linear, offset and reciprocal units alike, and never cut off, at 96 and 144 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

// The lines of a text that the program broke with line feeds, and the text read as one line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The page's font as the dialog manager makes it for the template's "MS Sans Serif" 8 point at
// the dpi the program runs with (the driver's own dpi is the one it started with).
struct PageFont {
    explicit PageFont(int dpi) : dc(GetDC(nullptr)) {
        font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
        old = SelectObject(dc, font);
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        lineHeight = metrics.tmHeight;
    }
    ~PageFont() {
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
    }
    int Width(const std::string& text) const {
        SIZE size = {};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    int lineHeight = 0;
};

RECT ClientRectIn(HWND window, HWND page) {
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, page, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The Unit Manager's page, its unit list and its line.
struct LinePage {
    explicit LinePage(const App& app)
        : page(app.Page().Hwnd()), units(app.Item(IDC_UNITS).Hwnd()), line(app.Item(IDC_UNIT_INFO)) {}
    HWND page, units;
    Control line;
};

// Every line of the line's text is as wide as the control at most, the control is as high as its
// lines, and it lies under the unit list and inside the page: nothing of it is cut off. Returns
// the text.
std::string ExpectWhole(const LinePage& p, const PageFont& font) {
    RECT box = ClientRectIn(p.line.Hwnd(), p.page);
    RECT list = ClientRectIn(p.units, p.page);
    RECT area;
    GetClientRect(p.page, &area);
    std::string text = p.line.Text();
    std::vector<std::string> lines = LinesOf(text);
    for (const std::string& l : lines) EXPECT_LE(font.Width(l), box.right - box.left) << "cut off: " << l;
    EXPECT_GE(box.bottom - box.top, static_cast<int>(lines.size()) * font.lineHeight) << text;
    EXPECT_GT(box.top, list.bottom);
    EXPECT_LE(box.bottom, area.bottom);
    EXPECT_LE(box.right, area.right);
    return text;
}

const struct LineCase {
    const char* category;
    const char* unit;
    const char* line;
    const char* shot = nullptr; // a picture of the page with this line, named for it
} kLines[] = {
    // The base unit has no offset: kelvin, not degree Celsius, which comes first in the list.
    {"Temperature", "kelvin", "1 kelvin = 1 kelvin"},
    {"Temperature", "degree Celsius", "0 degree Celsius = 273.15 kelvin; a step of 1 = 1 kelvin"},
    {"Temperature", "degree Fahrenheit",
     "0 degree Fahrenheit = 255.372222222222 kelvin; a step of 1 = 0.555555555555556 kelvin", "offset"},
    // Reciprocal units say what one of them is; the base unit is the one that is not reciprocal.
    {"Fuel economy", "gallon (US) per 100 miles",
     "1 gallon (US) per 100 miles = 42.5143707430272 kilometer per liter", "reciprocal"},
    {"Fuel economy", "liter per 100 kilometers", "1 liter per 100 kilometers = 100 kilometer per liter"},
    {"Fuel economy", "kilometer per liter", "1 kilometer per liter = 1 kilometer per liter"},
    // Of two units of amount 1, the first in list order; the hidden stere comes after it.
    {"Volume", "stere", "1 stere = 1 cubic meter"},
    {"Volume", "liter", "1 liter = 0.001 cubic meter"},
    // The longest names with the longest numbers take more lines, all of them shown.
    {"Long names", "scale with the longest name x",
     "0 scale with the longest name x = -1.52415787532387 base unit named twenty-nine c; a step of 1 = "
     "1.23456789012345e-300 base unit named twenty-nine c",
     "longest"},
};

void ExpectLines(const App& app, int dpi) {
    PageFont font(dpi);
    app.Tab(kUnitTab);
    LinePage page(app);
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(std::string(c.category) + " / " + c.unit);
        app.List(IDC_CATEGORY).Select(c.category);
        app.List(IDC_UNITS).Select(c.unit);
        EXPECT_EQ(OneLine(ExpectWhole(page, font)), c.line);
        if (c.shot) {
            RECT sheet;
            GetWindowRect(app.Sheet().Hwnd(), &sheet);
            Sleep(300); // painting comes after everything else in the program's queue
            Screenshot(std::string("UnitLine-") + c.shot + "-" + std::to_string(dpi) + "dpi", &sheet);
        }
    }
}

TEST(UnitLine, NamesTheBaseUnitAndGivesTheRelationOfEveryKindOfUnitWhole) {
    App app = App::Start(Fixture("unitline"));
    ExpectLines(app, 96);
    // Back to a short line: one line again, as high as the template makes it.
    app.List(IDC_CATEGORY).Select("Volume");
    app.List(IDC_UNITS).Select("liter");
    EXPECT_EQ(LinesOf(app.Item(IDC_UNIT_INFO).Text()).size(), 1u);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(UnitLine, IsWholeAt144Dpi) {
    ScopedDpi dpi(144);
    App app = App::Start(Fixture("unitline"));
    ExpectLines(app, 144);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

// Every unit of the shipped catalogue, at the larger dpi: two lines at most, none cut off.
TEST(UnitLine, EveryShippedUnitsLineIsWholeOnTwoLinesAtMostAt144Dpi) {
    ScopedDpi dpi(144);
    App app = App::Start(Fixture(kShippedCatalogue));
    PageFont font(144);
    app.Tab(kUnitTab);
    LinePage page(app);
    ListBox categories = app.List(IDC_CATEGORY), units = app.List(IDC_UNITS);
    size_t count = 0;
    for (const std::string& category : categories.Names()) {
        categories.Select(category);
        std::vector<std::string> names = units.Names();
        for (size_t i = 0; i < names.size(); ++i, ++count) {
            SCOPED_TRACE(category + " / " + names[i]);
            units.SelectIndex(static_cast<int>(i));
            std::string line = ExpectWhole(page, font);
            EXPECT_LE(LinesOf(line).size(), 2u) << line;
            EXPECT_EQ(line.find("has no amount"), std::string::npos) << line;
        }
    }
    EXPECT_GE(count, 900u);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

} // namespace
