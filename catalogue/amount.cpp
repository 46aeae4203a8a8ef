#include "catalogue/amount.h"

#include "base/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int FormatAmount(double value, char* out, size_t cap) {
    char buf[64];
    if (std::isnan(value))
        snprintf(buf, sizeof buf, "%22s", "NAN");
    else if (std::isinf(value))
        snprintf(buf, sizeof buf, "%22s", value < 0 ? "-INF" : "INF");
    else {
        char body[48];
        snprintf(body, sizeof body, "%.15E", value);
        WidenExponent(body, sizeof body);
        snprintf(buf, sizeof buf, "%*s", static_cast<int>(AMOUNT_TEXT_WIDTH), body);
    }
    return static_cast<int>(CopyText(buf, out, cap));
}

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipWhite(const char* text) {
    while (IsWhite(*text)) text++;
    return text;
}

// Skips leading white space and returns the length of the number that follows, 0 for none.
size_t LeadingNumber(const char*& text) {
    text = SkipWhite(text);
    return ScanNumber(text);
}

} // namespace

int ParseAmount(const char* text, double* value) {
    if (!text) return 0;
    size_t n = LeadingNumber(text);
    if (n == 0) return 0;
    *value = ConvertNumber(text, n);
    return 1;
}

int ParseWholeAmount(const char* text, double* value) {
    if (!text) return 0;
    size_t n = LeadingNumber(text);
    if (n == 0 || *SkipWhite(text + n) != '\0') return 0;
    *value = ConvertNumber(text, n);
    return 1;
}

StoredAmount ReadStoredAmount(const char* text, double* value) {
    if (!text || *SkipWhite(text) == '\0') return StoredAmount::Blank;
    double leading = 0;
    if (!ParseAmount(text, &leading) || !(leading > 0) || std::isinf(leading)) return StoredAmount::Faulty;
    *value = leading;
    return StoredAmount::Intact;
}
