/*
 * Holds the address of the registered name pointer, so nothing is copied.
 */
#include "ui/caption.h"

namespace {

const char* const* g_ppszAppName = nullptr;

} // namespace

const char* AfxGetAppName() { return g_ppszAppName ? *g_ppszAppName : ""; }

void RegisterAppName(const char* const* name) { g_ppszAppName = name; }
