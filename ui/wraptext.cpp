#include "ui/wraptext.h"

#include "base/utf8.h"

#include <cstdint>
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

// How well a line ends after this word: after a ';' best, then after a '=', then anywhere.
int BreakCost(const std::string& word) {
    if (!word.empty() && word.back() == ';') return 0;
    if (!word.empty() && word.back() == '=') return 1;
    return 2;
}

// One paragraph (no line feed; every word fits) laid out as WrapLines lays it out.
std::string WrapParagraph(const std::string& text, int limit, const TextWidth& width) {
    // The words, each with the blanks that come before it.
    std::vector<size_t> starts, ends;
    for (size_t p = text.find_first_not_of(' '); p != std::string::npos; p = text.find_first_not_of(' ', p)) {
        size_t end = text.find(' ', p);
        if (end == std::string::npos) end = text.size();
        starts.push_back(p);
        ends.push_back(end);
        p = end;
    }
    size_t n = starts.size();
    if (n == 0 || width(text.c_str(), text.size()) <= limit) return text;
    // best[i]: the fewest lines for the first i words, then the least cost of their breaks;
    // from[i]: the first word of the last of those lines.
    struct Best {
        size_t lines = SIZE_MAX, cost = 0;
    };
    std::vector<Best> best(n + 1);
    std::vector<size_t> from(n + 1, 0);
    best[0].lines = 0;
    for (size_t i = 1; i <= n; i++)
        for (size_t j = 0; j < i; j++) {
            if (best[j].lines == SIZE_MAX) continue;
            size_t cost = best[j].cost +
                          (j > 0 ? BreakCost(text.substr(starts[j - 1], ends[j - 1] - starts[j - 1])) : 0);
            Best candidate = {best[j].lines + 1, cost};
            bool better = candidate.lines < best[i].lines ||
                          (candidate.lines == best[i].lines && candidate.cost <= best[i].cost);
            // A line of one word fits: every word fits the limit.
            if (better && (i == j + 1 || width(text.c_str() + starts[j], ends[i - 1] - starts[j]) <= limit)) {
                best[i] = candidate;
                from[i] = j;
            }
        }
    std::vector<size_t> firsts;
    for (size_t i = n; i > 0; i = from[i]) firsts.insert(firsts.begin(), from[i]);
    std::string out = text.substr(0, starts[0]);
    for (size_t k = 0; k < firsts.size(); k++) {
        size_t last = (k + 1 < firsts.size() ? firsts[k + 1] : n) - 1;
        if (k > 0) out += '\n';
        out.append(text, starts[firsts[k]], ends[last] - starts[firsts[k]]);
    }
    return out;
}

} // namespace

std::string WrapLines(const char* text, int limit, const TextWidth& width) {
    std::string out;
    if (!text) return out;
    std::string broken = BreakLongWords(text, limit, width);
    for (size_t p = 0;;) {
        size_t end = broken.find('\n', p);
        out += WrapParagraph(broken.substr(p, end == std::string::npos ? std::string::npos : end - p), limit,
                             width);
        if (end == std::string::npos) break;
        out += '\n';
        p = end + 1;
    }
    return out;
}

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
