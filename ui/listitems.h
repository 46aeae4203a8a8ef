// CListItems: the items of a sorted list box gathered before any of them goes in, so that the
// order the list box gives them is worked out once, from sort keys of the list box's own
// comparison, and the items then go in at the end in that order, each without a comparison or
// a move of the items after it. Several lists can be filled from one gathering in one order.
#ifndef UI_LISTITEMS_H
#define UI_LISTITEMS_H

#include "ui/listbox.h"

#include <vector>

class CListItems {
public:
    // Texts end to end in one buffer, each with the data its item gets.
    void Add(const char* text, LPARAM data);
    size_t Count() const { return m_items.size(); }
    const char* Text(size_t i) const { return m_texts.data() + m_items[i].offset; }
    LPARAM Data(size_t i) const { return m_items[i].data; }

    // The order in which a sorted list box of the list's locale lists the items when they are
    // added one by one in the order they came. The list box compares texts with
    // CompareStringW(locale, NORM_IGNORECASE) in a binary search, so it puts an item among the
    // items that compare equal to it at a place that depends on the search's path: when two
    // texts compare equal (equal sort keys), or a key cannot be made, there is no order here
    // and Fill lets the list box place each item itself.
    struct Order {
        LCID locale = 0;
        std::vector<size_t> items; // indices into the gathering; empty: no order
        // Each item's text as the list box stores it (UTF-16, zero-terminated), at wideAt[i].
        std::vector<wchar_t> wide;
        std::vector<size_t> wideAt;
    };
    Order SortedOrder(CListBox list) const;

    // Adds every item to the empty sorted list: in the order given when it is for the list's
    // locale, each at the end (LB_INSERTSTRING does not sort) as the text the list stores;
    // otherwise one by one with LB_ADDSTRING, which places each one itself. Storage for all of
    // them is reserved first, and the messages go to the list box's own window procedure, past
    // any subclass of the list.
    void Fill(CListBox list, const Order& order) const;

    // Removes every item from the list. Each item's data is cleared first, so that the list box
    // does not send its owner a WM_DELETEITEM for every item that has data: no page handles it,
    // and under Wine each of those messages costs more than clearing the data.
    static void Empty(CListBox list);

    // Every item's data, in list order, read as Fill writes it: straight from the list box's own
    // procedure, past its subclasses.
    static std::vector<LPARAM> ItemData(CListBox list);

private:
    struct Item {
        size_t offset;
        LPARAM data;
    };
    std::vector<Item> m_items;
    std::vector<char> m_texts;
};

#endif
