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

int ParseAmount(const char* text, double* value) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    size_t n = ScanNumber(text);
    if (n == 0) return 0;
    *value = ConvertNumber(text, n);
    return 1;
}
