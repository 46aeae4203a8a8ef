/*
 * Sums counter ticks by kind in two shared totals: each Phase adds its scope's time when
 * destroyed, and the enclosing FillTiming clears the totals first and traces them last.
 */
#include "conversion/filltiming.h"

#include "app/trace.h"

#ifdef QV_FILL_TIMING

namespace {

// Raw ticks indexed by Kind, converted only for the trace, so short phases are not rounded away
// one by one.
LONGLONG g_totals[2];

LONGLONG Microseconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Multiplying first keeps precision: 25 ticks at 10,000,000 a second give 2, where dividing
    // first would give 0.
    return ticks * 1000000 / frequency.QuadPart;
}

} // namespace

FillTiming::FillTiming(const char* what) : m_what(what) {
    g_totals[TABLE] = g_totals[LISTS] = 0;
    QueryPerformanceCounter(&m_start);
}

FillTiming::~FillTiming() {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    Trace("%s %lu us: table %lu us, lists %lu us\n", m_what,
          static_cast<unsigned long>(Microseconds(end.QuadPart - m_start.QuadPart)),
          static_cast<unsigned long>(Microseconds(g_totals[TABLE])),
          static_cast<unsigned long>(Microseconds(g_totals[LISTS])));
}

FillTiming::Phase::Phase(Kind kind) : m_kind(kind) { QueryPerformanceCounter(&m_start); }

FillTiming::Phase::~Phase() {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    g_totals[m_kind] += end.QuadPart - m_start.QuadPart;
}

#endif
