// Activation, category-change and source-unit-change timing of the Conversion page, in the
// benchmark build only (QV_FILL_TIMING): the time spent in table work and the time spent filling
// the list boxes, measured apart and sent through Trace at the end of each. In the program
// itself every part is empty.
#ifndef CONVERSION_FILLTIMING_H
#define CONVERSION_FILLTIMING_H

#ifdef QV_FILL_TIMING
#include <windows.h>
#endif

class FillTiming {
public:
    enum Kind { TABLE, LISTS };

#ifdef QV_FILL_TIMING
    // The activation or category change (`what` begins its trace line): clears both totals, and
    // traces them with the whole time at its end.
    explicit FillTiming(const char* what);
    ~FillTiming();

    // Adds the time of its scope to the total of its kind.
    class Phase {
    public:
        explicit Phase(Kind kind);
        ~Phase();

    private:
        Kind m_kind;
        LARGE_INTEGER m_start;
    };

private:
    const char* m_what;
    LARGE_INTEGER m_start;
#else
    explicit FillTiming(const char*) {}
    class Phase {
    public:
        explicit Phase(Kind) {}
    };
#endif
    FillTiming(const FillTiming&) = delete;
    FillTiming& operator=(const FillTiming&) = delete;
};

#endif
