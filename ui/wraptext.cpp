#include "ui/wraptext.h"

#include "base/utf8.h"

#include <cstring>
#include <vector>

namespace {

bool EndsPiece(char c) { return c == '\\' || c == '/' || c == '-'; }

// Appends the word, broken into pieces that each fit the limit. A piece ends at a character's
// end: a UTF-8 sequence is never split.
void AppendWord(std::string& out, const char* word, size_t n, int limit, const TextWidth& width) {
    size_t start = 0;
    std::vector<size_t> ends; // where each character of the piece ends, from its start
    while (CharacterAt(word + start, n - start) < n - start && width(word + start, n - start) > limit) {
        // The longest piece that fits; one character at least, however wide.
        ends.assign(1, CharacterAt(word + start, n - start));
        while (start + ends.back() < n) {
            size_t next = ends.back() + CharacterAt(word + start + ends.back(), n - start - ends.back());
            if (width(word + start, next) > limit) break;
            ends.push_back(next);
        }
        size_t piece = ends.back();
        for (size_t k = ends.size(); k > ends.size() / 2 && k > 0; k--)
            if (EndsPiece(word[start + ends[k - 1] - 1])) {
                piece = ends[k - 1];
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
