// The expression lexer: names, numbers, the three kinds of text literal, date and datetime
// literals in braces, the dotted words (.AND. .OR. .NOT. .T. .F. .Y. .N.) and the operators.
// Names and dotted words are read in any case and handed on in upper case.
#include <cstdio>
#include <cstring>

#include "cbase/bytes.h"
#include "cbase/expr_internal.h"
#include "cbase/keys.h"

namespace cbase {
namespace expri {
namespace {

// Cuts the source into tokens, one for each Next() call, choosing the route by the first character
// and a short look ahead. Numbers, dotted words and braces go to helpers of their own, which start
// at pos_ and leave it just behind what they took, so the text is read once from left to right.
// When the text is used up, further calls keep returning End. Unreadable input is not thrown or
// reported here but travels as a Bad token, which the parser turns into its message.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

} // namespace

Token Lexer::Next() {
    while (pos_ < src_.size() &&
           (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
        ++pos_;
    Token t;
    t.pos = pos_;
    if (pos_ >= src_.size()) return t;
    char c = src_[pos_];
    auto single = [&](Tok k, size_t n = 1) {
        t.kind = k;
        t.text = src_.substr(pos_, n);
        pos_ += n;
        return t;
    };
    // Gives a zero character past the end, so the operator tests below can look ahead without
    // checking the length.
    auto at = [&](size_t i) { return pos_ + i < src_.size() ? src_[pos_ + i] : '\0'; };
    // Must come before the dotted words: .5 is a number, while .T. has no digit after its dot and
    // goes on to LexDotWord().
    if (IsDigit(c) || (c == '.' && IsDigit(at(1)))) return LexNumber();
    if (c == '.') return LexDotWord();
    if (IsNameStart(c)) {
        size_t start = pos_;
        while (pos_ < src_.size() && IsNameChar(src_[pos_])) ++pos_;
        t.kind = Tok::Name;
        t.text = AsciiUpper(src_.substr(start, pos_ - start));
        return t;
    }
    if (c == '"' || c == '\'' || c == '[') {
        char close = c == '[' ? ']' : c;
        // There is no escape: the text ends at the first closing character, so a literal
        // containing a quote has to use another of the three delimiters.
        size_t end = src_.find(close, pos_ + 1);
        if (end == std::string::npos) {
            t.kind = Tok::Bad;
            t.text = "a text literal is not closed";
            pos_ = src_.size();
            return t;
        }
        t.kind = Tok::Text;
        t.text = src_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return t;
    }
    if (c == '{') return LexDate();
    switch (c) {
    case '(': return single(Tok::LParen);
    case ')': return single(Tok::RParen);
    case ',': return single(Tok::Comma);
    case '+': return single(Tok::Plus);
    // The arrow is taken as one two-character Bad token so that ParseName() can recognise a
    // reference to another table; otherwise A->B would read as a minus and a greater-than.
    case '-': return at(1) == '>' ? single(Tok::Bad, 2) : single(Tok::Minus);
    case '*': return at(1) == '*' ? single(Tok::Caret, 2) : single(Tok::Star);
    case '/': return single(Tok::Slash);
    case '%': return single(Tok::Percent);
    case '^': return single(Tok::Caret);
    case '$': return single(Tok::Dollar);
    case '#': return single(Tok::Ne);
    case '=': return at(1) == '=' ? single(Tok::Exact, 2) : single(Tok::Eq);
    case '!': return at(1) == '=' ? single(Tok::Ne, 2) : single(Tok::Not);
    case '<':
        if (at(1) == '>') return single(Tok::Ne, 2);
        return at(1) == '=' ? single(Tok::Le, 2) : single(Tok::Lt);
    case '>': return at(1) == '=' ? single(Tok::Ge, 2) : single(Tok::Gt);
    default: return single(Tok::Bad);
    }
}

Token Lexer::LexNumber() {
    Token t;
    t.pos = pos_;
    size_t start = pos_;
    while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    // A dot that opens a dotted word is not a decimal point: 1.OR. gives the number 1 and then
    // .OR., while 1.5 is read whole.
    if (pos_ < src_.size() && src_[pos_] == '.' && !IsDotWord(pos_)) {
        ++pos_;
        while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        // Looks ahead with j and moves pos_ only once a digit is found, so 2E5 is one number but
        // 2E is the number 2 followed by the name E.
        size_t j = pos_ + 1;
        if (j < src_.size() && (src_[j] == '+' || src_[j] == '-')) ++j;
        if (j < src_.size() && IsDigit(src_[j])) {
            while (j < src_.size() && IsDigit(src_[j])) ++j;
            pos_ = j;
        }
    }
    t.kind = Tok::Number;
    t.text = src_.substr(start, pos_ - start);
    return t;
}

// .AND. .OR. .NOT. .T. .F. .Y. .N. at position p?
size_t Lexer::DotWordLength(size_t p) const {
    static const char* const kWords[] = {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."};
    for (const char* w : kWords) {
        size_t n = std::strlen(w);
        // The subtraction is unsigned, so p must not lie past the end; both callers pass a
        // position inside the text.
        if (src_.size() - p >= n && AsciiUpper(src_.substr(p, n)) == w) return n;
    }
    return 0;
}

Token Lexer::LexDotWord() {
    Token t;
    t.pos = pos_;
    size_t n = DotWordLength(pos_);
    if (n == 0) {
        t.kind = Tok::Bad;
        t.text = ".";
        ++pos_;
        return t;
    }
    std::string w = AsciiUpper(src_.substr(pos_, n));
    pos_ += n;
    t.text = w;
    if (w == ".AND.")
        t.kind = Tok::And;
    else if (w == ".OR.")
        t.kind = Tok::Or;
    else if (w == ".NOT.")
        t.kind = Tok::Not;
    else if (w == ".T." || w == ".Y.")
        t.kind = Tok::True;
    else
        t.kind = Tok::False;
    return t;
}

// {} or { } is the empty date; {^yyyy-mm-dd} a date, {^yyyy-mm-dd hh:mm[:ss]} a datetime.
Token Lexer::LexDate() {
    Token t;
    t.pos = pos_;
    size_t end = src_.find('}', pos_);
    if (end == std::string::npos) {
        t.kind = Tok::Bad;
        t.text = "a date literal is not closed";
        pos_ = src_.size();
        return t;
    }
    std::string body = src_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    // Set to Bad in advance, so each early return below refuses the literal with this message;
    // only the two successful exits change the kind.
    t.kind = Tok::Bad;
    t.text = "the date literal {" + body + "} cannot be read";
    if (body.find_first_not_of(' ') == std::string::npos) {
        t.kind = Tok::Date;
        t.text = "";
        return t;
    }
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0, used = 0;
    char s1 = 0, s2 = 0;
    // %n is not counted in the result, so 5 means that year, month, day and both separators were
    // read. For ^2024-02-29 used becomes 11, where the time would begin.
    if (std::sscanf(body.c_str(), "^%4d%c%2d%c%2d%n", &y, &s1, &m, &s2, &d, &used) < 5) return t;
    if ((s1 != '-' && s1 != '/' && s1 != '.') || s2 != s1) return t;
    std::string rest = body.substr(used);
    bool hasTime = rest.find_first_not_of(' ') != std::string::npos;
    if (hasTime) {
        // n is stored after the minutes and again after the seconds: 6 for " 10:30", 9 for "
        // 10:30:15". With a dangling colon it stays at 6, and the leftover colon refuses the
        // literal.
        int n = 0, got = std::sscanf(rest.c_str(), " %2d:%2d%n:%2d%n", &hh, &mi, &n, &ss, &n);
        if (got < 2 || rest.find_first_not_of(' ', n) != std::string::npos) return t;
        if (hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59) return t;
    }
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return t;
    int32_t jd = JulianDay(y, m, d);
    int yy, mm, dd;
    CivilFromJulian(jd, &yy, &mm, &dd);
    if (dd != d) return t; // 31 April and the like
    char buf[32];
    // The length carries the type: 8 digits are a date, 14 a datetime, with nothing between day
    // and hour because the parser reads the hour at offset 8. {^2024-03-05 14:30} gives
    // 20240305143000.
    std::snprintf(buf, sizeof buf, hasTime ? "%04d%02d%02d%02d%02d%02d" : "%04d%02d%02d", y, m, d, hh, mi,
                  ss);
    t.kind = Tok::Date;
    t.text = buf;
    return t;
}

} // namespace expri
} // namespace cbase
