// The Conversion page lists categories and units in exactly the order a sorted list box gives
// them when they are added one by one: checked against a sorted list box of the driver's own on
// every list of the shipped catalogue and of a category of names that compare equal; and the
// pages' fill against such a list in this process on 50,000 names of mixed case, accents and
// punctuation.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/conversion_page.h"
#include "tests/gui/conversion_tables.h"
#include "ui/listitems.h"

using namespace qvgui;

namespace {

// The shipped catalogue's source, beside the fixtures' folder.
const char kShippedCatalogue[] = "..\\..\\..\\data\\catalogue";

std::vector<std::wstring> ListTexts(HWND list) {
    std::vector<std::wstring> texts;
    int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        LRESULT got = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        texts.push_back(text);
    }
    return texts;
}

// The order a sorted list box of this process gives the texts added one by one in this order.
std::vector<std::wstring> SortedByAList(const std::vector<std::wstring>& texts) {
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | LBS_SORT | LBS_HASSTRINGS, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!list) throw Failure("no list box of the driver's own");
    SendMessageW(list, LB_INITSTORAGE, texts.size(), static_cast<LPARAM>(texts.size() * 64));
    for (const std::wstring& text : texts)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    std::vector<std::wstring> sorted = ListTexts(list);
    DestroyWindow(list);
    return sorted;
}

// A list's texts in the program stand in a sorted list's order: that list, given them in the
// order shown, keeps that order only if each stands where its comparison puts it.
void ExpectInListOrder(const App& app, int id, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<std::wstring> shown = ListTexts(app.List(id).Hwnd());
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(shown == SortedByAList(shown));
}

TEST(ConversionOrder, TheShippedCatalogueIsListedInTheSortedListsOrder) {
    App app = App::Start(Fixture(kShippedCatalogue));
    ExpectInListOrder(app, IDC_CATEGORY, "categories");
    for (const std::string& category : app.List(IDC_CATEGORY).Names()) {
        app.List(IDC_CATEGORY).Select(category);
        ExpectInListOrder(app, IDC_SOURCE, category + " source");
        ExpectInListOrder(app, IDC_TARGET, category + " target");
    }
    app.Exit();
}

// The text as the program's list box holds it: the field's bytes in the ANSI code page.
std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

const int kNameWidth = 29;

// A name of letters of both cases, accented letters and punctuation, drawn from the seed, and
// then the number, so that no two names of the category compare equal.
std::string MixedName(uint32_t& seed, int number) {
    static const char kAlphabet[] =
        "aAbBcCeEiIoOuUzZ \xE9\xC9\xE8\xEA\xEB\xE0\xC0\xE7\xC7\xF1\xF6\xD6\xFC\xDC"
        "\xDF\xE6\xC6\x9C\x8C\xE5\xC5'-.,()/\xB0\xB2\xB5";
    std::string name;
    int letters = 3 + static_cast<int>(seed % 12);
    for (int i = 0; i < letters; i++) {
        seed = seed * 1103515245u + 12345u;
        name += kAlphabet[(seed >> 16) % (sizeof kAlphabet - 1)];
    }
    return name + " " + std::to_string(number);
}

// Units that compare equal in twos and threes (case only, or case and nothing else), among
// others, so that the list box's own placing of equal items decides.
std::vector<std::string> EqualNames() {
    std::vector<std::string> names;
    const char* const stems[] = {"foot", "M\xE8tre", "co-op", "pied (fr.)", "\xC5ngstr\xF6m", "yard"};
    for (int round = 0; round < 4; round++)
        for (const char* stem : stems) {
            std::string name = stem;
            if (round % 2) name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
            if (round == 2)
                for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            names.push_back(name + (round == 3 ? " " + std::to_string(round) : ""));
        }
    return names;
}

// The units of the category in the order the page's walk meets them (the CATID_NAME tag), at
// the field's full width as the list shows them.
std::vector<std::wstring> WalkOrder(const App& app, const std::string& catId) {
    std::vector<std::wstring> texts;
    for (const Row& row : app.Table("UNIT.DBF", "CATID_NAME")) {
        if (row.at("CATID") != catId) continue;
        std::string name = row.at("NAME");
        name.resize(kNameWidth, ' ');
        texts.push_back(Wide(name));
    }
    return texts;
}

// The category's texts as the program's lists hold them, checked against the driver's own
// sorted list given the texts one by one in the order the page's walk meets them.
void ExpectListedAs(const App& app, const std::vector<std::wstring>& walked) {
    std::vector<std::wstring> expected = SortedByAList(walked);
    EXPECT_TRUE(ListTexts(app.List(IDC_SOURCE).Hwnd()) == expected);
    EXPECT_TRUE(ListTexts(app.List(IDC_TARGET).Hwnd()) == expected);
}

// A program folder whose remembered category is the first of these.
std::shared_ptr<Folder> CatalogueFolder(const std::vector<CategoryRecord>& categories,
                                        const std::vector<UnitRecord>& units) {
    auto folder =
        Folder::Create(Fixture("").Ini("[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n[Last]\r\nCategory=" +
                                       categories.front().name + "\r\n"));
    WriteCatalogue(folder->Path(), kNameWidth, categories, units);
    return folder;
}

// A sorted list box of the driver's own, for ANSI texts.
HWND NewSortedList() {
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | LBS_SORT | LBS_HASSTRINGS, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!list) throw Failure("no list box of the driver's own");
    return list;
}

// The pages' fill (CListItems) against a sorted list box given the same texts one by one, in
// this process: the same texts in the same order, each with its own data. With names that
// compare equal there is no order of its own, and the fill leaves the placing to the list box.
void ExpectFillAsAddedOneByOne(const std::vector<std::string>& texts, bool hasOrder) {
    CListItems items;
    for (size_t i = 0; i < texts.size(); i++) items.Add(texts[i].c_str(), static_cast<LPARAM>(i));
    HWND fast = NewSortedList(), added = NewSortedList();
    CListItems::Order order = items.SortedOrder(CListBox(fast));
    EXPECT_EQ(order.items.size(), hasOrder ? texts.size() : 0u);
    items.Fill(CListBox(fast), order);
    SendMessageA(added, LB_INITSTORAGE, texts.size(), static_cast<LPARAM>(texts.size() * 32));
    for (const std::string& text : texts)
        SendMessageA(added, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    std::vector<std::wstring> shown = ListTexts(fast);
    EXPECT_TRUE(shown == ListTexts(added));
    size_t wrongData = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        LRESULT data = SendMessageA(fast, LB_GETITEMDATA, i, 0);
        if (data < 0 || static_cast<size_t>(data) >= texts.size() || Wide(texts[data]) != shown[i])
            wrongData++;
    }
    EXPECT_EQ(wrongData, 0u) << "items whose data is not their text's";
    DestroyWindow(fast);
    DestroyWindow(added);
}

TEST(ConversionOrder, TheFillGivesTheSortedListsOrderForFiftyThousandMixedNames) {
    const int kUnits = 50000;
    std::vector<std::string> texts;
    uint32_t seed = 20261222u;
    for (int u = 0; u < kUnits; u++) {
        texts.push_back(MixedName(seed, (u * 7919) % kUnits));
        texts.back().resize(kNameWidth, ' ');
    }
    ExpectFillAsAddedOneByOne(texts, true);
}

// Texts of no fixed width: keys that begin alike for longer than the sort's first look, keys
// that end where another goes on, and a first text that is a prefix of every other.
TEST(ConversionOrder, TheFillGivesTheSortedListsOrderForTextsThatBeginAlike) {
    ExpectFillAsAddedOneByOne({"Unit", "unit of length 10", "Unit of length 2", "unit of length 1",
                               "UNIT OF LENGTH", "unit of length-3", "unit of lengths", "unit of l\xe9ngth",
                               "unit of length 10 (old)", "unit of length 1a", "unit"},
                              false);
    ExpectFillAsAddedOneByOne({"Unit", "unit of length 10", "Unit of length 2", "unit of length 1",
                               "UNIT OF LENGTH", "unit of length-3", "unit of lengths", "unit of l\xe9ngth",
                               "unit of length 10 (old)", "unit of length 1a", "unit 0"},
                              true);
}

TEST(ConversionOrder, TheFillLeavesNamesThatCompareEqualToTheList) {
    std::vector<std::string> texts = EqualNames();
    for (std::string& text : texts) text.resize(kNameWidth, ' ');
    ExpectFillAsAddedOneByOne(texts, false);
}

TEST(ConversionOrder, NamesThatCompareEqualAreListedAsASortedListGivesThem) {
    std::vector<UnitRecord> units;
    int id = 10000;
    for (const std::string& name : EqualNames())
        units.push_back({std::to_string(id++), "100", name, "1", "N"});
    App app = App::Start(CatalogueFolder({{"100", "Equal"}}, units));
    ASSERT_EQ(app.List(IDC_SOURCE).Count(), static_cast<int>(units.size()));
    ExpectListedAs(app, WalkOrder(app, "100"));
    app.Exit();
}

} // namespace
