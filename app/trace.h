// The debug trace channel: texts go to an outside viewer window of class "SMSIDBWin".
#ifndef APP_TRACE_H
#define APP_TRACE_H

// Formats the text with wvsprintf conventions (no floating point), cuts it to 255 characters,
// and sends it synchronously as the new window text of the top-level window of class
// "SMSIDBWin", when there is one; otherwise the text is dropped. Returns 0.
int Trace(const char* format, ...);

#endif
