#include "ui/caught.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

CaughtSink g_sink = nullptr;

// What the exception being handled says of itself.
const char* CurrentWhat() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

void Report(const char* where, const char* at) {
    if (!g_sink) return;
    char text[CAUGHT_TEXT_BYTES];
    // One byte is kept for the newline.
    snprintf(text, sizeof text - 1, "Exception in %s%s: %s", where, at, CurrentWhat());
    size_t length = strlen(text);
    text[length] = '\n';
    text[length + 1] = '\0';
    g_sink(text);
}

} // namespace

CaughtSink SetCaughtSink(CaughtSink sink) {
    CaughtSink previous = g_sink;
    g_sink = sink;
    return previous;
}

void ReportCaughtException(const char* where, unsigned msg) {
    char at[32];
    snprintf(at, sizeof at, " at message 0x%X", msg);
    Report(where, at);
}

void ReportCaughtException(const char* where) { Report(where, ""); }
