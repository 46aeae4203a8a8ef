// The Conversion page's small inputs, through the real program: characters typed into a list are
// those of the catalogue's code page, Ctrl+C waits for a clipboard that another program holds, the
// quantity field takes what is read of it, the choices hold while the settings file refuses them,
// and the result field never shows a result beside another quantity.
//
// Fixture inputs.csv (with the offset and reciprocal fields): Length (angstrom, light-year, meter,
// kilometer, mile) and Fuel (km per liter, mile per gallon (US), liter per 100 km reciprocal).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/conversion_page.h"
#include "tests/gui/conversion_tables.h"

using namespace qvgui;

namespace {

// Windows-1252 names: not sign, euro sign, small and capital oe.
const std::string kNotSign = "\xAC";
const std::string kEuro = "\x80";
const std::string kSmallOe = "\x9C";

// Types one UTF-16 character into the window, as the keyboard delivers it, and waits until the
// program has taken it.
void TypeCharacter(const App& app, HWND window, wchar_t character) {
    PostMessageW(window, WM_CHAR, static_cast<WPARAM>(character), 1);
    app.Idle();
}

TEST(ConversionInputs, TypingACharacterOfTheCodePageFindsTheItemsThatBeginWithIt) {
    auto folder = Folder::Create(Fixture(""));
    WriteCatalogue(folder->Path(), 29,
                   {{"100", "Symbols"}, {"101", kNotSign + " marks"}, {"102", kEuro + " rates"}},
                   {{"10000", "100", kNotSign + "not", "1", "N"},
                    {"10001", "100", kEuro + "uro", "2", "N"},
                    {"10002", "100", "Sxtra", "3", "N"},
                    {"10003", "100", kSmallOe + "uvre", "4", "N"},
                    {"10004", "100", "6 pack", "6", "N"},
                    {"10005", "101", "mark", "1", "N"},
                    {"10006", "102", "rate", "1", "N"}});
    App app = App::Start(folder);
    app.List(IDC_CATEGORY).Select("Symbols");
    struct Case {
        int list;
        const char* start; // clicked first, which also starts a new search
        std::wstring typed;
        std::string selected;
    } cases[] = {
        {IDC_SOURCE, "Sxtra", L"\x20AC", kEuro + "uro"},     // not the not sign, its low byte
        {IDC_SOURCE, "Sxtra", L"\x20ACu", kEuro + "uro"},    // and the text goes on after it
        {IDC_SOURCE, "Sxtra", L"\x0153", kSmallOe + "uvre"}, // not S, its low byte
        {IDC_TARGET, "Sxtra", L"\x0152", kSmallOe + "uvre"}, // the capital, ignoring case
        {IDC_SOURCE, "Sxtra", L"\x00AC", kNotSign + "not"},
        {IDC_TARGET, "Sxtra", L"\x0436", "Sxtra"}, // Cyrillic: no byte of the code page, not '6'
        {IDC_TARGET, "Sxtra",
         L"\x0436"
         L"6",
         "6 pack"}, // and the text as it was before it
        {IDC_CATEGORY, "Symbols", L"\x20AC", kEuro + " rates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected + " in list " + std::to_string(c.list));
        app.List(c.list).Select(c.start);
        HWND list = app.List(c.list).Hwnd();
        for (wchar_t character : c.typed) TypeCharacter(app, list, character);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(app.List(c.list).SelectedName(), c.selected);
    }
    app.Exit();
}

const char kNotCopied[] =
    "The result could not be copied to the clipboard, which another program may be using. "
    "Try again in a moment.";

// The clipboard as another program holds it: opened on a thread of its own for `ms` milliseconds.
class HeldClipboard {
public:
    explicit HeldClipboard(int ms) {
        m_thread = std::thread([this, ms] {
            m_opened = OpenClipboard(nullptr) != FALSE;
            m_ready = true;
            Sleep(static_cast<DWORD>(ms));
            if (m_opened) CloseClipboard();
        });
        while (!m_ready) Sleep(1);
    }
    ~HeldClipboard() { m_thread.join(); }
    bool Opened() const { return m_opened; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_opened{false};
};

// Puts the text on the clipboard, as another program would.
void PutOnClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

TEST(ConversionInputs, CtrlCWaitsForAClipboardThatAnotherProgramHoldsAndTellsWhenItStaysHeld) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "foot", "inch");
    EnterQuantity(app, "2.5");
    ASSERT_EQ(Result(app), "30");
    app.Focus(IDC_SOURCE);
    // Held for a moment: the copy waits for it and is made.
    PutOnClipboard("before");
    {
        HeldClipboard held(150);
        ASSERT_TRUE(held.Opened());
        app.CtrlC();
        ExpectNoOtherWindow(app);
    }
    EXPECT_EQ(ClipboardText(), "30");
    // Held for longer than the copy waits: the user is told, and the clipboard keeps its text.
    PutOnClipboard("before");
    {
        HeldClipboard held(2000);
        ASSERT_TRUE(held.Opened());
        app.CtrlC();
        EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotCopied);
        ExpectNoOtherWindow(app);
    }
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_TRUE(app.List(IDC_SOURCE).HasFocus());
    app.Exit();
}

TEST(ConversionInputs, TheQuantityFieldTakesNoMoreCharactersThanTheCalculationReads) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "metre", "metre");
    EXPECT_EQ(SendMessageA(app.Edit(IDC_SOURCEQTY).Hwnd(), EM_GETLIMITTEXT, 0, 0), 31);
    // 34 characters typed: the field keeps the 31 that are read, so what it shows is what is
    // calculated.
    const std::string typed = "0.00000000000000000000000000001234";
    app.Edit(IDC_SOURCEQTY).Type(typed);
    EXPECT_EQ(Quantity(app), typed.substr(0, 31));
    app.Focus(IDC_CATEGORY);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Quantity(app), "1e-029");
    EXPECT_EQ(Result(app), "1e-029");
    app.Exit();
}

// The settings file refuses every write: read-only, and held open by another program that lets
// others read it only (a read-only file alone does not stop a super-user's process under Wine).
class RefusedSettings {
public:
    explicit RefusedSettings(const App& app) : m_path(app.Dir().Path() + "QUORVEL.INI") {
        SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
        m_held =
            CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~RefusedSettings() { Release(); }
    bool Held() const { return m_held != INVALID_HANDLE_VALUE; }
    void Release() {
        if (Held()) CloseHandle(m_held);
        m_held = INVALID_HANDLE_VALUE;
        SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

private:
    std::string m_path;
    HANDLE m_held = INVALID_HANDLE_VALUE;
};

const char kNotSaved[] = "The settings cannot be saved: QUORVEL.INI cannot be written.\n\n"
                         "Your choices on this page are kept until the program ends.";

TEST(ConversionInputs, ChoicesTheSettingsFileRefusesAreKeptForTheRunAndToldOnce) {
    App app = App::Start(Fixture("inputs").Ini(IniWithLast("Category=Length\r\n")));
    ASSERT_EQ(Source(app), "angstrom");
    const std::string before = app.Ini().Text();
    RefusedSettings refused(app);
    ASSERT_TRUE(refused.Held());
    // The first refused write is told of; the rest are not.
    app.List(IDC_SOURCE).Select("kilometer");
    EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotSaved);
    app.List(IDC_TARGET).Select("mile");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "0.621371192237334");
    // Each category keeps its units, and the page its category, across changes of page.
    struct Step {
        const char* category; // chosen first, or null
        bool pick;            // the units then picked, else those the page restores
        const char* source;
        const char* target;
        const char* result; // for the quantity 1 of each activation
    } steps[] = {
        {nullptr, false, "kilometer", "mile", "0.621371192237334"},
        {"Fuel", true, "liter per 100 km", "km per liter", "100"},
        {"Length", false, "kilometer", "mile", "0.621371192237334"},
        {"Fuel", false, "liter per 100 km", "km per liter", "100"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.category ? s.category : s.source);
        if (s.category) app.List(IDC_CATEGORY).Select(s.category);
        if (s.pick) PickUnits(app, s.source, s.target);
        EXPECT_EQ(Source(app), s.source);
        EXPECT_EQ(Target(app), s.target);
        EnterQuantity(app, "4");
        app.Tab("Prefixes");
        ExpectNoOtherWindow(app);
        app.Tab("Conversion");
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Source(app), s.source);
        EXPECT_EQ(Target(app), s.target);
        EXPECT_EQ(Result(app), s.result);
    }
    EXPECT_EQ(app.Ini().Text(), before);
    // Once the file takes writes again, they go to it.
    refused.Release();
    app.List(IDC_TARGET).Select("mile per gallon (US)");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.Ini().Get("Last", "Fuel_Source"), "liter per 100 km");
    EXPECT_EQ(app.Ini().Get("Last", "Fuel_Target"), "mile per gallon (US)");
    app.Exit();
}

// Picks the units and the quantity; the calculation has no finite result for the quantity.
void ExpectNoFiniteResult(const App& app, const char* category, const char* source, const char* target,
                          const char* quantity, const char* resultBefore) {
    SCOPED_TRACE(std::string(quantity) + " " + source + " in " + target);
    app.List(IDC_CATEGORY).Select(category);
    PickUnits(app, source, target);
    EnterQuantity(app, "1");
    ASSERT_EQ(Result(app), resultBefore);
    EnterQuantity(app, quantity);
    EXPECT_EQ(AnswerMessage(app), kNotFinite);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Quantity(app), quantity);
    EXPECT_EQ(Result(app), "");
    // The next exchanges read the empty result field without a message of their own.
    app.Click(IDC_CALCULATE);
    EXPECT_EQ(AnswerMessage(app), kNotFinite);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "");
    app.Tab("Prefixes");
    ExpectNoOtherWindow(app);
    app.Tab("Conversion");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Quantity(app), "1");
    EXPECT_EQ(Result(app), resultBefore);
}

TEST(ConversionInputs, ANewQuantityWithoutAFiniteResultEmptiesTheResultField) {
    App app = App::Start(Fixture("inputs"));
    ExpectNoFiniteResult(app, "Length", "light-year", "angstrom", "1e300", "9.4607304725808e+025");
    ExpectNoFiniteResult(app, "Fuel", "liter per 100 km", "mile per gallon (US)", "0", "235.214583333333");
    // A new result fills the field again.
    EnterQuantity(app, "4");
    EXPECT_EQ(Result(app), "58.8036458333333");
    app.Exit();
}

// ---- Whole texts at 96 and 144 dpi ----

// Where a field draws its text: the left of its first character, the advance of one character
// (the fields' fonts are of fixed pitch), and its formatting rectangle.
struct TextPlace {
    int first = 0;
    int advance = 0;
    int right = 0;
    RECT rect = {};
};

TextPlace PlaceOf(const EditBox& field) {
    TextPlace place;
    HWND hwnd = field.Hwnd();
    int length = static_cast<int>(field.Text().size());
    SendMessageA(hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&place.rect));
    place.first = static_cast<short>(LOWORD(SendMessageA(hwnd, EM_POSFROMCHAR, 0, 0)));
    if (length < 2) return place;
    int last =
        static_cast<short>(LOWORD(SendMessageA(hwnd, EM_POSFROMCHAR, static_cast<WPARAM>(length - 1), 0)));
    place.advance = (last - place.first) / (length - 1);
    place.right = last + place.advance;
    return place;
}

// The field shows its whole text: from its first character to the end of its last one, all
// inside the formatting rectangle, none scrolled away.
void ExpectWhole(const EditBox& field, const std::string& text) {
    SCOPED_TRACE("field " + std::to_string(field.Id()) + " \"" + text + "\"");
    ASSERT_EQ(field.Text(), text);
    TextPlace place = PlaceOf(field);
    EXPECT_GE(place.first, place.rect.left);
    EXPECT_LE(place.right, place.rect.right);
    EXPECT_GT(place.advance, 0);
}

RECT WindowRect(const Control& control) {
    RECT rect = {};
    GetWindowRect(control.Hwnd(), &rect);
    return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ConversionInputs, EveryResultAndQuantityIsShownWholeAt96And144Dpi) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        ScopedDpi scoped(dpi);
        App app = App::Start(Fixture("inputs"));
        app.List(IDC_CATEGORY).Select("Length");
        const RECT quantityRect = WindowRect(app.Edit(IDC_SOURCEQTY)),
                   resultRect = WindowRect(app.Edit(IDC_RESULT));
        PickUnits(app, "meter", "kilometer");
        EnterQuantity(app, "12");
        ExpectWhole(app.Edit(IDC_RESULT), "0.012");
        const int ownAdvance = PlaceOf(app.Edit(IDC_RESULT)).advance;
        // Fifteen digits and an exponent.
        PickUnits(app, "light-year", "angstrom");
        EnterQuantity(app, "1");
        ExpectWhole(app.Edit(IDC_RESULT), "9.4607304725808e+025");
        EXPECT_LT(PlaceOf(app.Edit(IDC_RESULT)).advance, ownAdvance) << "a narrower rendering";
        Sleep(300); // painting comes after everything else in the program's queue
        RECT sheet = WindowRect(app.Sheet());
        Screenshot("whole-result-" + std::to_string(dpi), &sheet);
        // The longest texts of the two fields: a sign, fifteen digits and a negative exponent.
        PickUnits(app, "meter", "meter");
        EnterQuantity(app, "-1.23456789012345e-100");
        ExpectWhole(app.Edit(IDC_SOURCEQTY), "-1.23456789012345e-100");
        ExpectWhole(app.Edit(IDC_RESULT), "-1.23456789012345e-100");
        // As many characters as the quantity field takes, while they are being typed.
        const std::string typed = "-0.0000000000000000000000000012";
        app.Edit(IDC_SOURCEQTY).Type(typed);
        ExpectWhole(app.Edit(IDC_SOURCEQTY), typed);
        Sleep(300);
        sheet = WindowRect(app.Sheet());
        Screenshot("whole-quantity-" + std::to_string(dpi), &sheet);
        // A short text has the field's own font again.
        EnterQuantity(app, "12");
        ExpectWhole(app.Edit(IDC_RESULT), "12");
        EXPECT_EQ(PlaceOf(app.Edit(IDC_RESULT)).advance, ownAdvance);
        // The fields keep their places and sizes throughout.
        EXPECT_TRUE(SameRect(WindowRect(app.Edit(IDC_SOURCEQTY)), quantityRect));
        EXPECT_TRUE(SameRect(WindowRect(app.Edit(IDC_RESULT)), resultRect));
        ExpectNoOtherWindow(app);
        app.Exit();
    }
}

} // namespace
