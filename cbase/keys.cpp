// The calendar behind date keys and date values: Julian day numbers of the proleptic Gregorian
// calendar, which the table stores in datetime fields and the index keys dates and datetimes by.
#include "cbase/keys.h"

namespace cbase {

void EncodeDateKey(const char yyyymmdd[8], uint8_t out[8]) {
    EncodeNumericKey(static_cast<double>(DateTextToJulian(yyyymmdd)), out);
}

int32_t DateTextToJulian(const char* t) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v[i] = t[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5];
    int d = v[6] * 10 + v[7];
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return JulianDay(y, m, d);
}

// Months are counted from March, so that the leap day falls at the end of the year counted.
int32_t JulianDay(int y, int m, int d) {
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// The steps back: 400-year cycles, centuries, 4-year cycles, years, then the month from March.
void CivilFromJulian(int32_t jd, int* y, int* m, int* d) {
    int64_t a = static_cast<int64_t>(jd) + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    *d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    *m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    *y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

} // namespace cbase
