#include "catalogue/keytext.h"

#include <cstdio>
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
