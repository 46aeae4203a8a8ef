#include "catalogue/scale.h"

#include "catalogue/amount.h"

#include <cmath>
#include <cstring>

double ToBase(const UnitScale& unit, double q) {
    double x = unit.offset != 0 ? q + unit.offset : q;
    return unit.reciprocal ? unit.amount / x : x * unit.amount;
}

double FromBase(const UnitScale& unit, double b) {
    double x = unit.reciprocal ? unit.amount / b : b / unit.amount;
    return unit.offset != 0 ? x - unit.offset : x;
}

bool ConvertQuantity(double q, const UnitScale& source, const UnitScale& target, double* result) {
    // A reciprocal quantity of 0 has an infinite base value, which a reciprocal target would
    // turn back into 0: the base value must be finite as well.
    double b = ToBase(source, q);
    if (!std::isfinite(b)) return false;
    bool same = source.amount == target.amount && source.offset == target.offset &&
                source.reciprocal == target.reciprocal;
    double r = same ? q : FromBase(target, b);
    if (!std::isfinite(r)) return false;
    *result = r;
    return true;
}

double ReadOffsetText(const char* text) {
    if (!text) return 0;
    size_t blanks = strspn(text, " \t\n\r\v\f");
    if (text[blanks] == '\0') return 0;
    double offset = NAN;
    ParseAmount(text, &offset);
    return offset;
}

bool ReadStoredOffset(const char* text, double* value) {
    double offset = ReadOffsetText(text);
    if (!std::isfinite(offset)) return false;
    *value = offset;
    return true;
}

bool ReadReciprocalText(const char* text) { return text && strchr(text, 'Y'); }

bool ReciprocalTextIntact(const char* text) {
    if (!text) return true;
    const char* white = " \t\n\r\v\f";
    text += strspn(text, white);
    size_t letters = strcspn(text, white);
    if (text[letters + strspn(text + letters, white)] != '\0') return false;
    if (letters == 0) return true;
    return letters == 1 && (*text == 'Y' || *text == 'N' || *text == 'y');
}
