// The dialog templates of the two manager pages and their dialogs, as the program file holds
// them: caption, size, font, and every control in template order (which is the tab order) with
// its ID, text, place, size and kind.
#include <windows.h>

#include <cstring>

#include "tests/gui/manager_pages.h"
#include "tests/gui/harness/process.h"

using namespace qvgui;

namespace {

// Serves both sides of the comparison: ReadTemplate fills it from the program file, and kTemplates
// holds the wanted values in the same field order.
struct Item {
    std::string cls; // "Button", "Edit", "Static", "ListBox"
    int id;
    std::string text;
    short x, y, cx, cy;
    DWORD style;
};

// A template without a font keeps points at 0 and font empty, so it fails the font checks rather
// than leaving them undefined.
struct Template {
    DWORD style = 0;
    short cx = 0, cy = 0;
    std::string caption, font;
    int points = 0;
    std::vector<Item> items;
};

// Reads a DIALOG (not DIALOGEX) template: the header, then each item DWORD-aligned.
class TemplateReader {
public:
    // The start is kept beside the moving position because alignment is measured from the
    // beginning of the template.
    explicit TemplateReader(const BYTE* p) : m_p(p), m_start(p) {}
    // Copies the bytes instead of dereferencing a WORD pointer, so the position needs no
    // alignment. There is no end check: callers must read the fields exactly in the order the
    // format lays them out.
    WORD Word() {
        WORD w;
        memcpy(&w, m_p, 2);
        m_p += 2;
        return w;
    }
    DWORD Dword() {
        // The low word comes first and is read in its own statement, because the order of two
        // calls within one expression is not fixed. The words 0x0001 and 0x5000 give 0x50000001.
        DWORD d = Word();
        return d | (static_cast<DWORD>(Word()) << 16);
    }
    std::string String() {
        std::string s;
        // Reads up to and including the zero word, so an empty string still takes two bytes. The
        // cast keeps just the low byte of each character, which is enough for ASCII texts.
        for (WORD c; (c = Word()) != 0;) s += static_cast<char>(c);
        return s;
    }
    // A name or an ordinal: 0xFFFF and a number, else a string.
    std::string NameOrOrdinal() {
        // Looks at the first word without moving on: if it is no marker, it is already the first
        // character of the string, or the zero that ends an empty one, and String must read it
        // again.
        WORD first;
        memcpy(&first, m_p, 2);
        if (first != 0xFFFF) return String();
        Word();
        switch (WORD atom = Word()) {
        case 0x80: return "Button";
        case 0x81: return "Edit";
        case 0x82: return "Static";
        case 0x83: return "ListBox";
        // An ordinal without a name here stays visible in a failure message, for example 0x84 as
        // "#132".
        default: return "#" + std::to_string(atom);
        }
    }
    // Rounds the offset up to the next multiple of four: 26 becomes 29 & ~3 = 28, and 28 stays 28.
    void AlignDword() { m_p = m_start + ((m_p - m_start + 3) & ~3); }

private:
    const BYTE* m_p;
    const BYTE* m_start;
};

Template ReadTemplate(const std::string& exe, int id) {
    // Loaded as data, the program file only gives its resources; none of its code runs in the test
    // process.
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) throw Failure("cannot load " + exe);
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    // The bytes belong to the loaded module and need no release of their own, but they are gone
    // after FreeLibrary.
    const BYTE* bytes = res ? static_cast<const BYTE*>(LockResource(LoadResource(module, res))) : nullptr;
    if (!bytes) {
        FreeLibrary(module);
        throw Failure("no dialog template " + std::to_string(id));
    }
    TemplateReader r(bytes);
    Template t;
    t.style = r.Dword();
    r.Dword(); // extended style
    int count = r.Word();
    // The position of the dialog, two words, is read only to get past it.
    r.Word();
    r.Word();
    t.cx = static_cast<short>(r.Word());
    t.cy = static_cast<short>(r.Word());
    r.NameOrOrdinal(); // menu
    r.NameOrOrdinal(); // class
    t.caption = r.String();
    // The point size and the font name are in the template only when this style bit is set.
    // Reading them without it would take the first item's bytes for a font and shift everything
    // after.
    if (t.style & DS_SETFONT) {
        t.points = r.Word();
        t.font = r.String();
    }
    for (int i = 0; i < count; ++i) {
        // The texts and creation data of the item before can end two bytes off a DWORD boundary,
        // so the alignment comes before each item, the first included.
        r.AlignDword();
        Item item;
        item.style = r.Dword();
        r.Dword();
        item.x = static_cast<short>(r.Word());
        item.y = static_cast<short>(r.Word());
        item.cx = static_cast<short>(r.Word());
        item.cy = static_cast<short>(r.Word());
        // The template stores the ID as a word. The cast turns 0xFFFF into -1, the value the
        // expected labels use.
        item.id = static_cast<short>(r.Word());
        item.cls = r.NameOrOrdinal();
        item.text = r.NameOrOrdinal();
        WORD extra = r.Word();
        // The count is in bytes while the reader moves by words: 0 skips nothing, 4 skips two
        // words.
        for (WORD b = 0; b < extra; b += 2) r.Word();
        t.items.push_back(item);
    }
    // By now every text has been copied into t, so nothing returned points into the module.
    FreeLibrary(module);
    return t;
}

const DWORD kList = LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
const DWORD kModal = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

struct Expected {
    int id;
    const char* caption;
    short cx, cy;
    DWORD style;             // bits the dialog must have
    std::vector<Item> items; // style: bits the control must have; for buttons, its kind too
};

// The order of the controls counts, as they are compared index by index. A style of 0, as the
// plain labels have, asks for no bits of its own, but such a control must still be visible and
// have no tab stop.
const Expected kTemplates[] = {
    {IDD_CATEGORY_MANAGER,
     "Category Manager",
     170,
     124,
     WS_CHILD | WS_CAPTION,
     {{"ListBox", IDC_CATEGORY, "", 7, 16, 80, 100, kList},
      {"Static", -1, "Categories:", 7, 7, 36, 8, 0},
      {"Button", IDC_ADD, "&Add Category", 99, 17, 64, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Button", IDC_DELETE, "&Delete Category", 99, 41, 64, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Button", IDC_RENAME_CATEGORY, "&Rename Category", 99, 65, 64, 14, BS_PUSHBUTTON | WS_TABSTOP}}},
    {IDD_CATEGORY_NAME,
     "Add/Rename Category",
     186,
     58,
     kModal,
     {{"Button", IDOK, "OK", 41, 37, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", IDCANCEL, "Cancel", 111, 37, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Static", -1, "Category Name:", 7, 7, 52, 8, 0},
      {"Edit", IDC_CATEGORY_NAME, "", 64, 7, 98, 14, kEdit}}},
    {IDD_UNIT_MANAGER,
     "Unit Manager",
     267,
     134,
     WS_CHILD | WS_CAPTION,
     {{"ListBox", IDC_CATEGORY, "", 7, 16, 80, 100, kList},
      {"ListBox", IDC_UNITS, "", 96, 16, 102, 100, kList},
      {"Button", IDC_ADD, "&Add Unit", 210, 17, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Button", IDC_EDIT_UNIT, "&Edit Unit", 210, 41, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Button", IDC_DELETE, "&Delete Unit", 210, 65, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Static", -1, "Select Category:", 7, 7, 53, 8, 0},
      {"Static", -1, "Units:", 97, 7, 19, 8, 0},
      {"Static", IDC_UNIT_INFO, "", 96, 120, 164, 8, SS_NOPREFIX | SS_LEFTNOWORDWRAP}}},
    {IDD_UNIT,
     "Add/Edit Unit",
     261,
     143,
     kModal,
     {{"Static", -1, "Unit Name:", 35, 9, 36, 8, 0},
      {"Edit", IDC_UNIT_NAME, "", 77, 7, 81, 14, kEdit},
      {"Static", -1, "Amount of base unit:", 7, 31, 67, 8, 0},
      {"Edit", IDC_AMOUNT, "", 77, 28, 81, 14, kEdit},
      {"Static", -1,
       "* For example, to make meter in Length category as a base unit, specify 1 in Amount of base unit.", 7,
       87, 247, 16, 0},
      {"Button", IDOK, "Save", 204, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", IDCANCEL, "Cancel", 204, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Static", -1, "* Any unit which has the amount of 1 becomes base unit automatically.", 7, 71, 222, 8,
       0},
      {"Static", -1,
       "* Any other units will be calculated from the base unit.  For example, one mile(mi) will have "
       "1609.344 "
       "base unit(meter)",
       7, 110, 247, 19, 0},
      {"Button", IDC_HIDE, "Don't show in the conversion tab.", 77, 49, 121, 10,
       BS_AUTOCHECKBOX | WS_TABSTOP}}},
    // The unit dialog of a table with the scale fields: the offset's label comes right before its
    // field, so that its accelerator reaches the field, and both new controls follow the amount.
    {IDD_UNIT_SCALE,
     "Add/Edit Unit",
     261,
     172,
     kModal,
     {{"Static", -1, "Unit Name:", 35, 9, 36, 8, 0},
      {"Edit", IDC_UNIT_NAME, "", 77, 7, 81, 14, kEdit},
      {"Static", -1, "Amount of base unit:", 7, 31, 67, 8, 0},
      {"Edit", IDC_AMOUNT, "", 77, 28, 81, 14, kEdit},
      {"Static", -1, "&Offset:", 49, 52, 25, 8, 0},
      {"Edit", IDC_OFFSET, "", 77, 49, 81, 14, kEdit},
      {"Button", IDC_RECIPROCAL, "&Reciprocal unit", 77, 69, 121, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
      {"Button", IDC_HIDE, "Don't show in the conversion tab.", 77, 83, 121, 10,
       BS_AUTOCHECKBOX | WS_TABSTOP},
      {"Button", IDOK, "Save", 204, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", IDCANCEL, "Cancel", 204, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"Static", -1, "* Any unit which has the amount of 1 becomes base unit automatically.", 7, 101, 222, 8,
       0},
      {"Static", -1,
       "* For example, to make meter in Length category as a base unit, specify 1 in Amount of base unit.", 7,
       114, 247, 16, 0},
      {"Static", -1,
       "* Any other units will be calculated from the base unit.  For example, one mile(mi) will have "
       "1609.344 "
       "base unit(meter)",
       7, 133, 247, 19, 0},
      {"Static", -1, "* Offset: added to the quantity first. Reciprocal: base = amount / quantity.", 7, 157,
       247, 8, 0}}},
};

TEST(ManagerTemplates, ControlsTextsSizesAndTabOrderAreAsDesigned) {
    for (const Expected& e : kTemplates) {
        SCOPED_TRACE(e.id);
        Template t = ReadTemplate(BinDir() + "quorvel.exe", e.id);
        EXPECT_EQ(t.caption, e.caption);
        EXPECT_EQ(t.cx, e.cx);
        EXPECT_EQ(t.cy, e.cy);
        // Extra bits in the template are accepted. Comparing with the whole mask, not with zero,
        // matters for WS_CAPTION, which is two bits that must both be set.
        EXPECT_EQ(t.style & e.style, e.style);
        EXPECT_EQ(t.font, "MS Sans Serif");
        EXPECT_EQ(t.points, 8);
        // Stops the test on a different count, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(t.items.size(), e.items.size());
        for (size_t i = 0; i < e.items.size(); ++i) {
            const Item& want = e.items[i];
            const Item& got = t.items[i];
            SCOPED_TRACE(want.text.empty() ? std::to_string(want.id) : want.text);
            // Case is ignored because a template may also hold the class as a string, such as
            // "BUTTON", and Windows does not tell class names apart by case.
            EXPECT_EQ(_stricmp(got.cls.c_str(), want.cls.c_str()), 0) << got.cls;
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
                      (std::vector<short>{want.x, want.y, want.cx, want.cy}));
            EXPECT_TRUE(got.style & WS_VISIBLE);
            // The kind of a button is a number in the low four bits, not a set of flags. Tested as
            // bits, a BS_AUTOCHECKBOX (3) would pass for a BS_DEFPUSHBUTTON (1).
            if (want.cls == "Button") {
                EXPECT_EQ(got.style & 0xF, want.style & 0xF);
            }
            EXPECT_EQ(got.style & want.style & ~0xFu, want.style & ~0xFu);
            // Only the controls that the design gives a tab stop have one.
            EXPECT_EQ((got.style & WS_TABSTOP) != 0, (want.style & WS_TABSTOP) != 0);
        }
        // No two controls share an accelerator key.
        std::string keys;
        for (const Item& got : t.items) {
            size_t at = got.text.find('&');
            // Controls without an ampersand, or with one as the last character, have no key to
            // collect.
            if (at == std::string::npos || at + 1 >= got.text.size()) continue;
            // Upper case makes "&Add" and "&add" collide, as they do on the keyboard. The inner
            // cast is needed because toupper is undefined for negative char values.
            char key = static_cast<char>(toupper(static_cast<unsigned char>(got.text[at + 1])));
            EXPECT_EQ(keys.find(key), std::string::npos) << got.text;
            keys += key;
        }
    }
}

} // namespace
