#include "ui/wraptext.h"

#include <cstring>

namespace {

bool EndsPiece(char c) { return c == '\\' || c == '/' || c == '-'; }

// Appends the word, broken into pieces that each fit the limit.
void AppendWord(std::string& out, const char* word, size_t n, int limit, const TextWidth& width) {
    size_t start = 0;
    while (n - start > 1 && width(word + start, n - start) > limit) {
        // The longest piece that fits; one character at least, however wide.
        size_t fit = 1;
        while (start + fit < n && width(word + start, fit + 1) <= limit) fit++;
        size_t piece = fit;
        for (size_t k = fit; k > fit / 2 && k > 0; k--)
            if (EndsPiece(word[start + k - 1])) {
                piece = k;
                break;
            }
        out.append(word + start, piece);
        out += '\n';
        start += piece;
    }
    out.append(word + start, n - start);
}

} // namespace

std::string BreakLongWords(const char* text, int limit, const TextWidth& width) {
    std::string out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        size_t gap = strspn(p, " \n");
        out.append(p, gap);
        p += gap;
        size_t n = strcspn(p, " \n");
        AppendWord(out, p, n, limit, width);
        p += n;
    }
    return out;
}
