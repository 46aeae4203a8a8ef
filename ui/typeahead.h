// TypeAhead: the text a user types into a list to find an item, as Explorer's lists take it.
// Characters that follow each other within a second extend the text; a longer pause starts a
// new one, and Backspace shortens it. The search itself is the first item, in the list's own
// order, whose text begins with the typed text, ignoring case. Portable: the list box that
// feeds it lives in ui/typeahead_win.cpp.
#ifndef UI_TYPEAHEAD_H
#define UI_TYPEAHEAD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TypeAhead {
public:
    // Characters further apart than this (milliseconds) start a new search.
    enum { PAUSE_MS = 1000 };

    // A printable character typed at `time` (a millisecond clock that may wrap).
    void Type(char c, std::uint32_t time);
    // Backspace at `time`: the text loses its last character. After a pause there is nothing
    // left to shorten, and the text is empty.
    void Backspace(std::uint32_t time);
    // Forgets the text (the user moved the selection another way).
    void Reset() { m_text.clear(); }
    const std::string& Text() const { return m_text; }

private:
    // Starts a new search when the pause since the last key is too long.
    void Stamp(std::uint32_t time);

    std::string m_text;
    std::uint32_t m_last = 0;
};

// True when `text` begins with `prefix`, ignoring case (ASCII and the Latin-1 letters of
// Windows-1252).
bool BeginsWithIgnoringCase(const char* text, const std::string& prefix);
// The index of the first item that begins with `prefix`, ignoring case; -1 when none does or
// the prefix is empty.
int FindTypedItem(const std::vector<std::string>& items, const std::string& prefix);

#endif
