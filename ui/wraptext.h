// Breaking a message's long words so that no line of it is wider than the screen. A message box
// wraps its text at blanks by itself, but a word without blanks, such as a long path, keeps its
// whole width and makes the box wider than the screen. Portable: the message box that measures
// its font lives in ui/msgbox_win.cpp. And laying a short text out on the lines of a control
// that does not wrap by itself.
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

// The text on lines no wider than `limit`: a line feed in place of each run of blanks where a
// line ends, on as few lines as its words allow, and of the ways to fill that many lines the one
// whose breaks read best: after a ';' first, then after a '=', then after any other word (of
// equals, the one that fills the earlier lines most). A word wider than the limit is broken as
// BreakLongWords breaks it; a line feed in the text stays. Text that fits comes back unchanged.
//   "0 F = 255 K; a step of 1 = 0.5 K" in 20 characters -> "0 F = 255 K;\na step of 1 = 0.5 K"
std::string WrapLines(const char* text, int limit, const TextWidth& width);

#endif
