// TypeAhead: the text a user types into a list to find an item, as Explorer's lists take it.
// Characters that follow each other within a second extend the text; a longer pause starts a
// new one, and Backspace shortens it. The search itself tries three rules in turn (TypedRule),
// ignoring case: the item whose name begins with the typed text, then the one whose symbol in
// parentheses does, then the one with a later word that does; within a rule the first item in
// the list's own order wins. Portable: the list box that feeds it lives in
// ui/controlkeys_win.cpp.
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

// How a typed text finds a list item, a unit's or a category's name as listed (trailing blanks
// are no part of it). The rules in the order they are tried:
//   TYPED_NAME    the name begins with the text: "mil" finds "mile";
//   TYPED_SYMBOL  a symbol begins with it: the symbols are the parts, between commas, of the
//                 parentheses that end the name, so "mile per gallon (US, mpg)" has "US" and
//                 "mpg", and "psi" finds "pound per square inch (psi)";
//   TYPED_WORD    a later word begins with it: words follow a blank, a parenthesis, a comma, a
//                 hyphen or a slash, so "fahr" finds "degree Fahrenheit (°F)".
enum TypedRule { TYPED_NAME, TYPED_SYMBOL, TYPED_WORD, TYPED_RULES };

// Whether the rule finds the item for the typed text, ignoring case as BeginsWithIgnoringCase
// does. With `whole` the text must be all of what it matches: the whole name, or the name
// without the parentheses that end it ("kilogram" for "kilogram (kg)"; "gallon (US)" and
// "gallon" for "gallon (US) (gal)"); one whole symbol; or a word to its end ("Celsius" in
// "degree Celsius (°C)"). An empty text finds nothing.
bool TypedTextFinds(const char* item, const std::string& typed, TypedRule rule, bool whole = false);

// The index of the item that the typed text finds by the first rule that finds any, the first
// in list order within that rule; -1 when no rule finds one or the text is empty.
int FindTypedItem(const std::vector<std::string>& items, const std::string& typed);

#endif
