#include "catalogue/keytext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char* PadLeftZeros(char* text, int width) {
    if (!text || width <= 0) return text;
    int len = static_cast<int>(strlen(text));
    int k = width - len;
    if (k > 0) {
        memmove(text + k, text, static_cast<size_t>(len) + 1);
        memset(text, '0', static_cast<size_t>(k));
    }
    return text;
}

char* TrimTrailingBlanks(char* text) {
    if (!text) return text;
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    text[n] = '\0';
    return text;
}

char* MakeIdKey(long id, int width, char* key, int cap) {
    if (!key || cap <= 0) return key;
    char digits[32];
    snprintf(digits, sizeof digits, "%ld", id);
    // Room for the padding and the terminator, then the caller's capacity.
    char padded[64];
    if (width > static_cast<int>(sizeof padded) - 1) width = static_cast<int>(sizeof padded) - 1;
    strcpy(padded, digits);
    PadLeftZeros(padded, width);
    snprintf(key, static_cast<size_t>(cap), "%s", padded);
    return key;
}

long ReadIdNumber(const char* text) {
    if (!text) return 0;
    // IDs are blanks and a few digits, read here directly; anything else (a sign, other white
    // space, a long run of digits) goes to atol itself.
    const char* p = text;
    while (*p == ' ') ++p;
    long value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 9) return atol(text);
        value = value * 10 + (*p - '0');
    }
    return digits > 0 ? value : atol(text);
}

bool HasControlCharacters(const char* text) {
    if (!text) return false;
    for (; *text; ++text)
        if (!IsTextByte(static_cast<unsigned char>(*text))) return true;
    return false;
}

std::string BlankControlCharacters(const char* text) {
    std::string result = text ? text : "";
    for (char& c : result)
        if (!IsTextByte(static_cast<unsigned char>(c))) c = ' ';
    return result;
}
