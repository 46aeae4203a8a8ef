#include "base/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

size_t CopyText(const char* text, char* out, size_t cap) {
    size_t n = strlen(text);
    if (cap > 0) {
        size_t k = n < cap - 1 ? n : cap - 1;
        memcpy(out, text, k);
        out[k] = '\0';
    }
    return n;
}

void WidenExponent(char* buf, size_t cap) {
    char* e = strpbrk(buf, "eE");
    if (!e || (e[1] != '+' && e[1] != '-')) return;
    char* digits = e + 2;
    size_t n = strlen(digits);
    if (n >= 3) return;
    size_t pad = 3 - n;
    if (strlen(buf) + pad + 1 > cap) return;
    memmove(digits + pad, digits, n + 1);
    memset(digits, '0', pad);
}

size_t ScanNumber(const char* text) {
    if (!text) return 0;
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') i++;
    size_t digits = 0;
    while (IsDigit(text[i])) i++, digits++;
    if (text[i] == '.') {
        i++;
        while (IsDigit(text[i])) i++, digits++;
    }
    if (digits == 0) return 0;
    char c = text[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') j++;
        if (IsDigit(text[j])) {
            while (IsDigit(text[j])) j++;
            i = j;
        }
    }
    return i;
}

double ConvertNumber(const char* text, size_t length) {
    // The scanned form is short in practice; a longer one (many digits) goes to the heap.
    char local[128];
    char* buf = length < sizeof local ? local : static_cast<char*>(malloc(length + 1));
    if (!buf) return 0.0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        buf[i] = (c == 'd' || c == 'D') ? 'e' : c;
    }
    buf[length] = '\0';
    double value = strtod(buf, nullptr);
    if (buf != local) free(buf);
    return value;
}

int FormatGeneral(double value, int precision, char* out, size_t cap) {
    if (std::isnan(value)) return static_cast<int>(CopyText("nan", out, cap));
    if (std::isinf(value)) return static_cast<int>(CopyText(value < 0 ? "-inf" : "inf", out, cap));
    if (precision < 0) precision = 6;
    if (precision > 40) precision = 40;
    char buf[96];
    snprintf(buf, sizeof buf, "%.*g", precision, value);
    WidenExponent(buf, sizeof buf);
    return static_cast<int>(CopyText(buf, out, cap));
}

void SetDecimalSeparator(char* number, char separator) {
    if (separator == '.') return;
    if (char* point = strchr(number, '.')) *point = separator;
}

bool ParseExchangeNumber(const char* field, double* value, char separator) {
    if (!field) return false;
    char read[EXCHANGE_READ_LIMIT + 1];
    CopyText(field, read, sizeof read);
    if (separator != '.') {
        // The separator stands where the point would; a point of its own does not pass.
        if (strchr(read, '.')) return false;
        for (char* p = read; *p; p++)
            if (*p == separator) *p = '.';
    }
    const char* text = read;
    while (*text == ' ' || *text == '\t') text++;
    size_t n = ScanNumber(text);
    if (n == 0) return false;
    for (const char* p = text + n; *p; p++)
        if (*p != ' ' && *p != '\t') return false;
    double d = ConvertNumber(text, n);
    if (d == 0.0 && text[0] != '0') return false;
    if (std::isinf(d)) return false;
    *value = d;
    return true;
}
