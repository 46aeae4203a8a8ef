// Breaking a message's long words so that no line of it is wider than the screen. A message box
// wraps its text at blanks by itself, but a word without blanks, such as a long path, keeps its
// whole width and makes the box wider than the screen. Portable: the message box that measures
// its font lives in ui/msgbox_win.cpp.
#ifndef UI_WRAPTEXT_H
#define UI_WRAPTEXT_H

#include <cstddef>
#include <functional>
#include <string>

// The width of the first n characters of a text, in whatever unit the limit has.
using TextWidth = std::function<int(const char* text, size_t n)>;

// The text with a line feed put into each word (a run of characters other than blank and line
// feed) that is wider than `limit`, so that each of its pieces fits. A piece ends after a
// backslash, slash or hyphen when one lies in the second half of the room, else at the last
// character that fits; a piece has at least one character. A well-formed UTF-8 sequence (a path's
// letter) is one character and is never split. Every character is kept, in order, and text
// whose words all fit comes back unchanged.
//   "C:\ab\cd\ef" with a limit of 6 characters -> "C:\ab\\ncd\ef"
std::string BreakLongWords(const char* text, int limit, const TextWidth& width);

#endif
