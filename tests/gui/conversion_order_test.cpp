// The Conversion page lists categories and units in exactly the order a sorted list box gives
// them when they are added one by one: checked against a sorted list box of the driver's own on
// every list of the shipped catalogue.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/gui/conversion_page.h"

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

} // namespace
