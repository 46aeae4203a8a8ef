#include "catalogue/amount.h"

#include "base/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

// The text of value with `digits` significant digits that fits `width`, in the program's form when
// it fits, else in the general form; "" when neither does.
std::string FormOfDigits(double value, int digits, int width) {
    char text[48];
    snprintf(text, sizeof text, "%.*E", digits - 1, value);
    WidenExponent(text, sizeof text);
    if (static_cast<int>(strlen(text)) <= width) return text;
    FormatGeneral(value, digits, text, sizeof text);
    if (static_cast<int>(strlen(text)) <= width) return text;
    return "";
}

bool WithinTolerance(const char* text, double value) {
    double back = 0;
    if (!ParseWholeAmount(text, &back)) return false;
    return std::fabs(back - value) <= AMOUNT_FIT_TOLERANCE * std::fabs(value);
}

} // namespace

int FitAmount(double value, int width, char* out, size_t cap) {
    char full[32];
    int length = FormatAmount(value, full, sizeof full);
    if (width <= 0 || length <= width || !std::isfinite(value)) {
        CopyText(full, out, cap);
        return length <= width || width <= 0;
    }
    // "%22.15E" keeps 16 significant digits; fewer until one form fits.
    std::string text;
    for (int digits = 16; digits >= 1 && text.empty(); digits--) text = FormOfDigits(value, digits, width);
    CopyText(text.c_str(), out, cap);
    return !text.empty() && WithinTolerance(text.c_str(), value);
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
