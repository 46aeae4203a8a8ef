// What the framework does with an exception that it stops where a window procedure or WinMain
// would let it out: it describes the exception and hands the text to the sink that the program
// installs (the shell sends it to its trace), so that none is swallowed unseen.
#ifndef UI_CAUGHT_H
#define UI_CAUGHT_H

// Receives one line ending in a newline, at most CAUGHT_TEXT_BYTES - 1 characters.
typedef void (*CaughtSink)(const char* text);
enum { CAUGHT_TEXT_BYTES = 256 };

// Installs the sink (null: the texts are dropped). Returns the one it replaces.
CaughtSink SetCaughtSink(CaughtSink sink);

// To be called inside a catch block: describes the exception being handled and hands the text to
// the sink. `where` names the procedure, `msg` the window message it was handling:
//   "Exception in the dialog procedure at message 0x111: <what()>\n"
// An exception that is not a std::exception is told as "an exception of unknown type"; a text
// too long is cut, keeping its newline.
void ReportCaughtException(const char* where, unsigned msg);
// The same outside any window message: "Exception in WinMain: <what()>\n".
void ReportCaughtException(const char* where);

#endif
