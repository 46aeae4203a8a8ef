// Key and FOR expressions: a small recursive-descent compiler into a tree of typed nodes, and the
// evaluation of that tree against one record buffer.
//
// Every node knows its result type statically (fields are typed by the table header), so type
// errors are found when the tag is opened, never while a record is being indexed. A character
// node also knows its static width: the key length of a character tag is the width of its
// expression, and a shorter value (TRIM() and the like) is padded with blanks to it.
//
// Grammar, loosest first:
//   or      := and { ".OR." and }
//   and     := not { ".AND." not }
//   not     := (".NOT." | "!") not | compare
//   compare := additive [ ("==" | "=" | "!=" | "<>" | "#" | "<" | ">" | "<=" | ">=" | "$") additive ]...
//   additive:= term { ("+" | "-") term }
//   term    := unary { ("*" | "/" | "%") unary }
//   unary   := ("-" | "+") unary | power
//   power   := primary [ ("^" | "**") unary ]
//   primary := number | "text" | 'text' | [text] | .T. | .F. | {^yyyy-mm-dd} | {}
//            | name | name "(" [ or { "," or } ] ")" | "(" or ")"
// Function names may be shortened to their first four letters or more, as xBase allows.
#include "cbase/expr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cbase/bytes.h"

namespace cbase {
namespace {

// Bounds that keep any input text harmless. Longer sources, deeper nesting, taller trees and
// wider character values are refused when compiling, so evaluation is bounded too.
constexpr size_t kMaxSource = 4096;
// Compared with the parser's nesting counter. ParsePrimary and ParseOr each count one level for a
// parenthesis or call, so those cost two, while a sign, .NOT. or power costs one.
constexpr int kMaxNesting = 64;   // parentheses, calls and prefix operators inside each other
// Eval() and the node destructors recurse as deep as the tree is high, so this bounds their stack
// use. A chain of fields a+b+c... grows one level per term: 256 terms pass, 257 do not.
constexpr int kMaxHeight = 256;   // height of the tree (long chains of a+b+c... included)
constexpr int kMaxWidth = 65535;  // static width of any character value
constexpr int kMaxStrWidth = 255; // STR(), PADL(), PADR() lengths

// ---- Numbers ----

// v truncated toward zero and held within [lo, hi]; NaN gives lo.
int ClampToInt(double v, int lo, int hi) {
    // Negated on purpose: any ordered comparison with NaN is false, so NaN leaves here too.
    // Casting NaN or an out-of-range double to int is undefined, hence both checks come before the
    // cast.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

// Reads a number the way VAL() does: leading blanks, a sign, digits with one decimal point and an
// optional exponent; reading stops at the first character that does not fit. No digits: 0.
double ParseNumber(const char* p, size_t n) {
    // The text is scanned by hand first, and only the stretch that fits the number syntax is
    // handed to from_chars. p needs no terminating NUL, so a field can be read straight from the
    // record.
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    bool neg = false;
    // The sign is taken off here and applied at the end, because from_chars does not accept a
    // leading plus.
    if (i < n && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
    size_t start = i, digits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    }
    // Covers a blank field, a lone sign and a lone point.
    if (digits == 0) return 0;
    if (i + 1 < n && (p[i] == 'e' || p[i] == 'E')) {
        // The exponent counts only when at least one digit follows it; otherwise i stays before
        // the letter, so "12E" and "12E+" both read as 12.
        size_t j = i + 1;
        if (j < n && (p[j] == '+' || p[j] == '-')) ++j;
        if (j < n && p[j] >= '0' && p[j] <= '9') {
            while (j < n && p[j] >= '0' && p[j] <= '9') ++j;
            i = j;
        }
    }
    double v = 0;
    std::from_chars_result r = std::from_chars(p + start, p + i, v);
    // from_chars leaves v untouched when the result is out of range, so infinity or zero has to be
    // chosen from the text itself.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the first significant digit's place tells which.
        long place = 0;
        bool seen = false, before = true;
        // place ends as the count of integer digits from the first significant one on, or minus
        // the count of zeros after the point before it. "1234e400" gives 4, and 4 + 400 > 0 means
        // infinity; "0.001e-400" gives -2, and -402 means zero.
        for (size_t k = start; k < i && p[k] != 'e' && p[k] != 'E'; ++k) {
            if (p[k] == '.') before = false;
            else if (p[k] != '0' && !seen) seen = true, place += before ? 1 : 0;
            else if (before && seen) ++place;
            else if (!before && !seen) --place;
        }
        const char* e = std::find_if(p + start, p + i, [](char c) { return c == 'e' || c == 'E'; });
        // Copied into a string because strtol needs a terminating NUL, which the buffer may lack.
        // strtol saturates on huge exponents, so the clamp on the next line keeps the sum with
        // place from overflowing.
        long exp10 = e < p + i ? std::strtol(std::string(e + 1, p + i).c_str(), nullptr, 10) : 0;
        v = place + std::clamp(exp10, -100000L, 100000L) > 0 ? HUGE_VAL : 0.0;
    }
    return neg ? -v : v;
}

// The decimal text of x with exactly dec decimals, rounded half away from zero on the value's
// 15 significant digits (so 1.005 rounds to 1.01, as the number was meant, not as it is stored).
std::string FormatFixed(double x, int dec) {
    // digits holds the significant digits without a point. x must be finite and dec not negative;
    // FormatStr and RoundHalfAway see to both before they call.
    std::string digits = "0";
    int exp10 = 0; // place value of digits[0] is 10^exp10
    bool neg = x < 0;
    if (x != 0) {
        char buf[64];
        // The output has the shape d.dddddddddddddde+XX: the first digit at 0, the point at 1,
        // fourteen digits from 2, the letter at 16 and the signed exponent from 17. The offsets
        // below depend on exactly this precision.
        std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
        digits.assign(1, buf[0]);
        digits.append(buf + 2, 14);
        exp10 = std::atoi(buf + 17);
    }
    // Keep the digits whose place value is at least 10^-dec, rounding on the next one.
    int keep = exp10 + dec + 1;
    // Even the first digit lies more than one place below the last decimal wanted, so the value
    // rounds to zero: 0.001 with one decimal gives keep = -1.
    if (keep < 0) {
        digits = "0", exp10 = 0;
    } else if (keep < static_cast<int>(digits.size())) {
        // keep may be 0 here: 0.06 with one decimal keeps no digit, but the 6 still rounds up and
        // the insert below yields 0.1.
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        int k = keep - 1;
        // Carries leftwards through nines. up is still set after the loop only when each kept
        // digit was a nine, or none was kept.
        for (; up && k >= 0; --k) {
            if (digits[k] == '9') {
                digits[k] = '0';
            } else {
                ++digits[k];
                up = false;
            }
        }
        // 9.99 with one decimal turns "99" into "00" and then "100", with exp10 raised to 1, which
        // prints as 10.0.
        if (up) digits.insert(digits.begin(), '1'), ++exp10;
        // Reached when no digit was kept and the next one did not round up, as for 0.04 with one
        // decimal.
        if (digits.empty()) digits = "0", exp10 = 0;
    }
    std::string intPart, fracPart;
    // Starting at place 0 or higher gives numbers below one their leading zero. Places outside the
    // stored digits print as 0.
    for (int place = std::max(exp10, 0); place >= -dec; --place) {
        int k = exp10 - place;
        char d = (k >= 0 && k < static_cast<int>(digits.size())) ? digits[k] : '0';
        (place >= 0 ? intPart : fracPart) += d;
    }
    // A negative value that rounds to nothing loses its sign: -0.001 with two decimals is 0.00,
    // not -0.00.
    bool zero = intPart.find_first_not_of('0') == std::string::npos &&
                fracPart.find_first_not_of('0') == std::string::npos;
    std::string out = (neg && !zero) ? "-" : "";
    out += intPart;
    if (dec > 0) out += "." + fracPart;
    return out;
}

// STR(): right-aligned in len characters; decimals are given up to make the number fit, and a
// number whose integer part does not fit becomes asterisks.
std::string FormatStr(double x, int len, int dec) {
    if (std::isfinite(x)) {
        // STR(123.456, 5, 2) first tries 123.46, six characters, then 123.5, which fits. Starting
        // at min(dec, len) skips tries that cannot fit. Infinity and NaN go straight to the
        // asterisks.
        for (int d = std::min(dec, len); d >= 0; --d) {
            std::string s = FormatFixed(x, d);
            if (static_cast<int>(s.size()) <= len) return std::string(len - s.size(), ' ') + s;
        }
    }
    return std::string(len, '*');
}

// ROUND(): half away from zero; a negative count of decimals rounds to tens, hundreds and so on.
double RoundHalfAway(double x, int dec) {
    if (!std::isfinite(x)) return x;
    if (dec < 0) {
        // 1250 rounded to -2 decimals is 12.5, rounded to 13 and scaled back to 1300.
        double scale = std::pow(10.0, -dec);
        return RoundHalfAway(x / scale, 0) * scale;
    }
    // Going through decimal text gives ROUND() the same 15-digit rounding rule as STR(), so the
    // two agree on values such as 1.005.
    std::string s = FormatFixed(x, dec);
    return ParseNumber(s.data(), s.size());
}

// ---- Dates ----

std::string JulianToText(double day) {
    // Written so that NaN fails as well. The fraction added to kLastDay lets a datetime within the
    // last day through; anything else outside the range becomes eight blanks, the same width as a
    // date.
    if (!(day >= kFirstDay && day <= kLastDay + 0.999999)) return std::string(8, ' ');
    int y, m, d;
    CivilFromJulian(static_cast<int32_t>(std::floor(day)), &y, &m, &d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

// ---- Values ----

// 'C' text, 'N' number, 'I' integer, 'D' date and 'T' datetime (num: Julian day, with the time
// as a fraction of a day for 'T'; 0 is the empty date), 'L' logical.
struct Value {
    // The type selects the member that counts: str for 'C', b for 'L', num for the rest. The other
    // members may hold leftovers from an operand, since nodes reuse the Value they are given.
    char type = 'C';
    // When this is set, b, num and str still hold something but mean nothing, so code that uses a
    // value must test this flag first.
    bool isNull = false;
    bool b = false;
    double num = 0;
    std::string str;
};

// 'I' behaves like 'N' in arithmetic and comparisons; the difference shows in the key, which is 4
// bytes for 'I' and 8 for 'N'.
bool IsNumeric(char t) { return t == 'N' || t == 'I'; }
bool IsDateLike(char t) { return t == 'D' || t == 'T'; }

// Holds a reference, so the record must outlive the evaluation. Nodes keep no state between calls.
struct EvalContext {
    const RecordView& record;
};

// ---- Nodes ----

class Node {
public:
    virtual ~Node() = default;
    // Evaluates into out (whose type is set to the node's type). false: the record makes the
    // expression fail (a field outside the record buffer, a division by zero).
    virtual bool Eval(const EvalContext& ctx, Value& out) const = 0;
    // Only constant nodes are folded when compiling; fields and DELETED() are not.
    virtual bool IsConstant() const { return false; }

    // FieldNode and ConstNode set type and width themselves. For the operator and call nodes the
    // parser fills them in after construction and before Finish(), which reads them.
    char type = 'C';
    int width = 0;         // static width of a character result
    bool nullable = false; // the value can be NULL
    bool recordBound = false; // depends on the record (not foldable)
    // A node without children has height 1; Finish() and ParseCall() put a parent one above its
    // tallest child.
    int height = 1;
};

using NodePtr = std::unique_ptr<Node>;

// A literal, or a constant subtree that Finish() has replaced by its value.
class ConstNode : public Node {
public:
    explicit ConstNode(Value v) : value_(std::move(v)) {
        type = value_.type;
        // The length of the text itself. Finish() overrides it after folding, because the static
        // width of the folded node can be larger.
        width = static_cast<int>(value_.str.size());
        nullable = value_.isNull;
    }
    bool Eval(const EvalContext&, Value& out) const override {
        out = value_;
        return true;
    }
    // No other node overrides this, and ConstArg() relies on that for its downcast.
    bool IsConstant() const override { return true; }
    const Value& value() const { return value_; }

private:
    Value value_;
};

// Reads one bit of the table's null-flags field, lowest bit of each byte first: bit 10 is byte 1,
// bit 2. A negative bit number, a table without such a field or a byte outside the field or record
// reads as not set.
bool FlagBit(const RecordView& r, int bit) {
    if (bit < 0 || r.nullFlags == nullptr || r.rec == nullptr) return false;
    size_t byteInField = static_cast<size_t>(bit) / 8;
    size_t at = size_t(r.nullFlags->offset) + byteInField;
    if (byteInField >= r.nullFlags->len || at >= r.len) return false;
    return (r.rec[at] >> (bit % 8)) & 1;
}

// Decodes one field out of the record buffer on each evaluation. The field types and minimum
// lengths it relies on are checked once, in FieldRef().
class FieldNode : public Node {
public:
    explicit FieldNode(const FieldDesc& f, char valueType) : field_(f) {
        type = valueType;
        width = valueType == 'C' ? f.len : 0;
        nullable = f.nullable && f.nullBit >= 0;
        recordBound = true;
    }
    bool Eval(const EvalContext& ctx, Value& out) const override {
        const RecordView& r = ctx.record;
        // Together with the minimum length checked in FieldRef(), this keeps the fixed-size reads
        // below within the record.
        if (r.rec == nullptr || size_t(field_.offset) + field_.len > r.len) return false;
        const uint8_t* p = r.rec + field_.offset;
        out.type = type;
        // A NULL field is still decoded below, so out also receives whatever its bytes yield.
        out.isNull = nullable && FlagBit(r, field_.nullBit);
        switch (field_.type) {
        case 'V':
        case 'Q': {
            // With the length bit set, a 10-byte field whose last byte is 3 yields 3 characters.
            // The min() keeps a damaged length byte from reaching past the field, and with the bit
            // clear all 10 bytes are the value.
            size_t n = field_.len;
            // A shorter value keeps its length in the field's last byte.
            if (n > 0 && FlagBit(r, field_.varLenBit)) n = std::min<size_t>(p[n - 1], n - 1);
            out.str.assign(reinterpret_cast<const char*>(p), n);
            break;
        }
        case 'N':
        case 'F':
            // Digits stored as text; a blank field reads as 0.
            out.num = ParseNumber(reinterpret_cast<const char*>(p), field_.len);
            break;
        case 'B': {
            std::memcpy(&out.num, p, 8); // little-endian IEEE, as the hosts we build for are
            break;
        }
        case 'Y': {
            // A 64-bit integer in ten-thousandths, low half first: a stored 12345 is 1.2345. The
            // cast to signed before the division keeps negative amounts negative.
            uint64_t u = uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
            out.num = static_cast<double>(static_cast<int64_t>(u)) / 10000.0;
            break;
        }
        case 'I':
            // Through int32_t so that the bytes FF FF FF FF mean -1 rather than 4294967295.
            out.num = static_cast<int32_t>(Get32(p));
            break;
        case 'D':
            out.num = DateTextToJulian(reinterpret_cast<const char*>(p));
            break;
        case 'T': {
            int32_t day = static_cast<int32_t>(Get32(p));
            int32_t ms = static_cast<int32_t>(Get32(p + 4));
            // Day number plus milliseconds since midnight as a fraction: 43200000 ms adds 0.5.
            // Both parts zero is the empty datetime.
            out.num = (day == 0 && ms == 0) ? 0 : day + ms / 86400000.0;
            break;
        }
        case 'L':
            // Anything else is false, including the blank of a logical that was never filled in.
            out.b = p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y';
            break;
        // Only 'C' arrives here, as FieldRef() refuses the types not listed. Trailing blanks are
        // kept, so the text is always as long as the field.
        default:
            out.str.assign(reinterpret_cast<const char*>(p), field_.len);
            break;
        }
        return true;
    }

private:
    // A copy, so the compiled tree does not need the descriptor that the resolver pointed at to
    // stay alive.
    FieldDesc field_;
};

// Eq is the prefix match of "=" and Exact the strict "=="; they differ for texts only.
enum class Op {
    Add, Sub, Mul, Div, Mod, Pow, Neg,
    Eq, Exact, Ne, Lt, Gt, Le, Ge, Contains,
    And, Or, Not,
};

// Character comparison under MACHINE collation: raw unsigned bytes, the shorter value read as if
// padded with blanks. The caller treats "=" separately (the right side's length decides).
int CompareText(const std::string& a, const std::string& b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Cast to unsigned because char may be signed, which would sort bytes above 127 before the
        // letters. The blank standing in for a missing byte makes "ab" and "ab  " compare as
        // equal, and "ab" sort after "ab" followed by a tab.
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// "=" between texts: the left begins with the right (so "abc" = "ab" holds, and "" matches
// anything); "==" wants both the same, blanks included.
bool TextEquals(const std::string& a, const std::string& b) {
    // The order of the arguments matters: "abc" = "ab" holds, "ab" = "abc" does not.
    return b.size() <= a.size() && a.compare(0, b.size(), b) == 0;
}

// Evaluates the operand straight into out and changes it there. A NULL stays NULL, because isNull
// is left as the operand set it.
class UnaryNode : public Node {
public:
    UnaryNode(Op op, NodePtr a) : op_(op), a_(std::move(a)) {}
    bool Eval(const EvalContext& ctx, Value& out) const override {
        if (!a_->Eval(ctx, out)) return false;
        if (op_ == Op::Not) {
            out.b = !out.b;
        } else { // Neg
            out.num = -out.num;
            // The operand may be an 'I' field, while the parser typed this node 'N'.
            out.type = 'N';
        }
        return true;
    }
    const Node& operand() const { return *a_; }

private:
    Op op_;
    NodePtr a_;
};

// Both operands are always evaluated, the left one into out, which then becomes the result, and
// the right one into a local. ParseAdditive, ParseCompare, Arithmetic and Logical have already
// refused type pairs that have no branch here.
class BinaryNode : public Node {
public:
    BinaryNode(Op op, NodePtr a, NodePtr b) : op_(op), a_(std::move(a)), b_(std::move(b)) {}

    bool Eval(const EvalContext& ctx, Value& out) const override {
        // Logic has its own path because a NULL operand there does not always make the result
        // NULL.
        if (op_ == Op::And || op_ == Op::Or) return EvalLogic(ctx, out);
        Value rhs;
        if (!a_->Eval(ctx, out) || !b_->Eval(ctx, rhs)) return false;
        bool null = out.isNull || rhs.isNull;
        // Saved before out.type is overwritten: a comparison has type 'L' but must be carried out
        // by the type of its operands.
        char lt = out.type;
        out.type = type;
        out.isNull = null;
        switch (op_) {
        case Op::Add:
            if (type == 'C') {
                out.str += rhs.str;
            } else if (IsDateLike(type)) {
                // date + days, days + date, datetime + seconds; the empty date stays empty
                double base = IsDateLike(lt) ? out.num : rhs.num;
                // The fraction of a day count is dropped for a date, so a date + 1.7 is the next
                // day. For a datetime the number is seconds: 43200 adds half a day.
                double add = IsDateLike(lt) ? rhs.num : out.num;
                out.num = base == 0 ? 0 : base + (type == 'T' ? add / 86400.0 : std::trunc(add));
            } else {
                out.num += rhs.num;
            }
            return true;
        case Op::Sub:
            if (type == 'C') {
                // The left value's trailing blanks move to the end of the result.
                size_t keep = out.str.find_last_not_of(' ');
                keep = keep == std::string::npos ? 0 : keep + 1;
                // "ab  " - "cd" gives "abcd  ". The length is still the sum of both, which is the
                // width ParseAdditive assigns.
                size_t blanks = out.str.size() - keep;
                out.str.resize(keep);
                out.str += rhs.str;
                out.str.append(blanks, ' ');
            } else if (IsDateLike(lt) && IsDateLike(rhs.type)) {
                // Both sides have the same type here: two dates give days, two datetimes seconds.
                out.num = (out.num - rhs.num) * (lt == 'T' ? 86400.0 : 1.0);
            } else if (IsDateLike(type)) {
                out.num = out.num == 0 ? 0 : out.num - (type == 'T' ? rhs.num / 86400.0 : std::trunc(rhs.num));
            } else {
                out.num -= rhs.num;
            }
            return true;
        case Op::Mul:
            out.num *= rhs.num;
            return true;
        case Op::Div:
            // Division by zero fails the record, except when an operand is NULL: the result is
            // then NULL anyway, and its zero divisor may be no more than the blank bytes of a NULL
            // field.
            if (rhs.num == 0) return null ? (out.num = 0, true) : false;
            out.num /= rhs.num;
            return true;
        case Op::Mod:
            // The result takes the divisor's sign.
            if (rhs.num == 0) return null ? (out.num = 0, true) : false;
            // -7 % 3 is -7 - 3 * floor(-2.33) = 2, and 7 % -3 is -2; C's fmod would give -1 and 1.
            out.num = out.num - rhs.num * std::floor(out.num / rhs.num);
            return true;
        case Op::Pow:
            out.num = std::pow(out.num, rhs.num);
            return true;
        default:
            break;
        }
        // Comparisons. A NULL on either side makes the result NULL (false in a FOR clause).
        int c = 0;
        // c orders the two sides and eq holds the equality test. For texts they follow different
        // rules: "ab" <= "ab " is true by blank padding, while "ab" = "ab " is false.
        bool eq = false;
        if (lt == 'C') {
            c = CompareText(out.str, rhs.str);
            eq = op_ == Op::Exact ? out.str == rhs.str : TextEquals(out.str, rhs.str);
            // "$" asks whether the left text occurs in the right one: "b" $ "abc" is true. This
            // replaces the prefix test made on the line above.
            if (op_ == Op::Contains) eq = out.str.empty() || rhs.str.find(out.str) != std::string::npos;
        } else if (lt == 'L') {
            c = int(out.b) - int(rhs.b);
            eq = c == 0;
        } else {
            // Dates and datetimes compare as day numbers, so a date equals a datetime only at
            // midnight.
            c = out.num < rhs.num ? -1 : out.num > rhs.num ? 1 : 0;
            eq = c == 0;
        }
        switch (op_) {
        case Op::Eq:
        case Op::Exact:
        case Op::Contains:
            out.b = eq;
            break;
        case Op::Ne:
            // The opposite of "=", prefix rule included: "abc" <> "ab" is false.
            out.b = !eq;
            break;
        case Op::Lt:
            out.b = c < 0;
            break;
        case Op::Gt:
            out.b = c > 0;
            break;
        case Op::Le:
            out.b = c <= 0;
            break;
        case Op::Ge:
            out.b = c >= 0;
            break;
        default:
            return false;
        }
        return true;
    }

private:
    // Three-valued: .F. .AND. NULL is .F., .T. .OR. NULL is .T., otherwise NULL spreads.
    bool EvalLogic(const EvalContext& ctx, Value& out) const {
        Value rhs;
        // There is no short cut: the right side is evaluated even when the left one settles the
        // result, so a division by zero there fails the whole expression. IIF() is the way to
        // guard such a term.
        if (!a_->Eval(ctx, out) || !b_->Eval(ctx, rhs)) return false;
        bool decisive = op_ == Op::Or; // the value that settles the result
        // A non-NULL side with the decisive value wins whatever the other side is, which is why
        // this test comes before the one for NULL.
        if ((!out.isNull && out.b == decisive) || (!rhs.isNull && rhs.b == decisive)) {
            out.isNull = false;
            out.b = decisive;
        } else if (out.isNull || rhs.isNull) {
            out.isNull = true;
            out.b = false;
        } else {
            // Neither side is NULL or decisive, so both hold the other value, and so does the
            // result.
            out.b = !decisive;
        }
        out.type = 'L';
        return true;
    }

    Op op_;
    NodePtr a_, b_;
};

// ---- Functions ----

enum class Fn {
    Upper, Lower, Trim, Ltrim, Alltrim, Substr, Left, Right, Str, Dtos, Dtoc, Ttoc, Val,
    Iif, Nvl, Deleted, Padl, Padr, Padc, Space, Replicate, Len, Chr, Asc, Bintoc,
    Int, Abs, Round, Empty, IsNull, Year, Month, Day,
};

// A function: its arguments' types ('C' character, 'N' numeric, 'D' date or datetime, 'L'
// logical, '*' any; as many as it takes at most, the first minArgs required) and its result's
// ('*': decided by the arguments).
struct FnInfo {
    // The full name in upper case, as the lexer delivers names. It is also the name used in error
    // messages when the source has a shortened one.
    const char* name;
    Fn fn;
    int minArgs;
    const char* args;
    char result;
};

// No two names share their first four letters, so a shortening finds at most one function. If a
// new name breaks that, the earlier row wins for the shared shortening.
const FnInfo kFunctions[] = {
    {"UPPER", Fn::Upper, 1, "C", 'C'},     {"LOWER", Fn::Lower, 1, "C", 'C'},
    {"TRIM", Fn::Trim, 1, "C", 'C'},       {"RTRIM", Fn::Trim, 1, "C", 'C'},
    {"LTRIM", Fn::Ltrim, 1, "C", 'C'},     {"ALLTRIM", Fn::Alltrim, 1, "C", 'C'},
    {"SUBSTR", Fn::Substr, 2, "CNN", 'C'}, {"LEFT", Fn::Left, 2, "CN", 'C'},
    {"RIGHT", Fn::Right, 2, "CN", 'C'},    {"STR", Fn::Str, 1, "NNN", 'C'},
    {"DTOS", Fn::Dtos, 1, "D", 'C'},       {"DTOC", Fn::Dtoc, 2, "DN", 'C'},
    {"TTOC", Fn::Ttoc, 2, "DN", 'C'},      {"VAL", Fn::Val, 1, "C", 'N'},
    {"IIF", Fn::Iif, 3, "L**", '*'},       {"NVL", Fn::Nvl, 2, "**", '*'},
    {"DELETED", Fn::Deleted, 0, "", 'L'},  {"PADL", Fn::Padl, 2, "CNC", 'C'},
    {"PADR", Fn::Padr, 2, "CNC", 'C'},     {"PADC", Fn::Padc, 2, "CNC", 'C'},
    {"SPACE", Fn::Space, 1, "N", 'C'},     {"REPLICATE", Fn::Replicate, 2, "CN", 'C'},
    {"LEN", Fn::Len, 1, "C", 'N'},         {"CHR", Fn::Chr, 1, "N", 'C'},
    {"ASC", Fn::Asc, 1, "C", 'N'},         {"BINTOC", Fn::Bintoc, 1, "NN", 'C'},
    {"INT", Fn::Int, 1, "N", 'N'},         {"ABS", Fn::Abs, 1, "N", 'N'},
    {"ROUND", Fn::Round, 2, "NN", 'N'},    {"EMPTY", Fn::Empty, 1, "*", 'L'},
    {"ISNULL", Fn::IsNull, 1, "*", 'L'},   {"YEAR", Fn::Year, 1, "D", 'N'},
    {"MONTH", Fn::Month, 1, "D", 'N'},     {"DAY", Fn::Day, 1, "D", 'N'},
};

// An exact name, or a shortening of four letters or more.
const FnInfo* FindFunction(const std::string& name) {
    // Exact names go first over the whole table, so a full name is never taken for the shortening
    // of another.
    for (const FnInfo& f : kFunctions)
        if (name == f.name) return &f;
    // Three letters must match exactly: SUBS( finds SUBSTR(), SUB( is unknown.
    if (name.size() >= 4)
        for (const FnInfo& f : kFunctions)
            if (std::strncmp(f.name, name.c_str(), name.size()) == 0) return &f;
    return nullptr;
}

// Functions whose value is never NULL. The trimming functions belong here: they give an empty text
// for a NULL, so a tag on ALLTRIM(field) has no NULL indicator, as FoxPro's own tags show.
bool NullSafe(Fn fn) {
    // EMPTY() and ISNULL() need to see the NULL to answer, so CallNode::Eval() handles them apart
    // from the trimming functions.
    return fn == Fn::Trim || fn == Fn::Ltrim || fn == Fn::Alltrim || fn == Fn::Empty || fn == Fn::IsNull;
}

// DELETED(), IIF() and NVL() decide for themselves what to evaluate. The others have all their
// arguments evaluated first, the first one into out, which is then changed in place into the
// result.
class CallNode : public Node {
public:
    CallNode(Fn fn, std::vector<NodePtr> args) : fn_(fn), args_(std::move(args)) {}

    bool Eval(const EvalContext& ctx, Value& out) const override {
        // Must come before any use of args_[0], as this call has no arguments. The first byte of a
        // record is its deletion mark.
        if (fn_ == Fn::Deleted) {
            out.type = 'L';
            out.isNull = false;
            out.b = ctx.record.rec != nullptr && ctx.record.len > 0 && ctx.record.rec[0] == '*';
            return true;
        }
        if (fn_ == Fn::Iif) {
            Value cond;
            if (!args_[0]->Eval(ctx, cond)) return false;
            // Only the chosen branch is evaluated, so IIF(x = 0, 0, 1 / x) does not fail on a
            // zero. A NULL condition picks the last value.
            if (!args_[cond.b && !cond.isNull ? 1 : 2]->Eval(ctx, out)) return false;
            // The chosen branch may be 'I' while the call as a whole is 'N'.
            out.type = type;
            return true;
        }
        if (fn_ == Fn::Nvl) {
            if (!args_[0]->Eval(ctx, out)) return false;
            // The second value is evaluated only when it is needed, so an error in it does no harm
            // while the first is not NULL.
            if (out.isNull && !args_[1]->Eval(ctx, out)) return false;
            out.type = type;
            return true;
        }
        if (!args_[0]->Eval(ctx, out)) return false;
        Value a1, a2;
        if (args_.size() > 1 && !args_[1]->Eval(ctx, a1)) return false;
        if (args_.size() > 2 && !args_[2]->Eval(ctx, a2)) return false;
        // For the functions below one NULL argument makes the result NULL. The switch still runs
        // in that case, so its cases must cope with meaningless numbers and texts.
        out.isNull = out.isNull || a1.isNull || a2.isNull;
        std::string& s = out.str;
        if (out.isNull && NullSafe(fn_) && fn_ != Fn::Empty && fn_ != Fn::IsNull) {
            s.clear();
            out.isNull = false;
            return true;
        }
        switch (fn_) {
        case Fn::Upper:
            for (char& c : s) c = static_cast<char>(ToUpper1252(static_cast<unsigned char>(c)));
            break;
        case Fn::Lower:
            for (char& c : s) c = static_cast<char>(ToLower1252(static_cast<unsigned char>(c)));
            break;
        case Fn::Trim:
            // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
            // whole text is erased.
            s.erase(s.find_last_not_of(' ') + 1);
            break;
        case Fn::Ltrim:
            // npos means all blank; min() turns it into the full length, which erases everything.
            s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
            break;
        case Fn::Alltrim:
            s.erase(s.find_last_not_of(' ') + 1);
            s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
            break;
        case Fn::Substr: {
            double start = a1.num;
            // A start below 1 fails the record, unless an argument is NULL: the result is NULL
            // then and the number meaningless. A constant start below 1 is refused earlier, by
            // ParseCall().
            if (!(start >= 1)) return out.isNull ? (s.clear(), true) : false;
            // Positions count from 1: SUBSTR("abcdef", 3, 2) has from = 2 with 4 characters left,
            // cut to 2, giving "cd". A start past the end gives an empty text.
            size_t from = start > double(s.size()) ? s.size() : static_cast<size_t>(start) - 1;
            size_t n = s.size() - from;
            if (args_.size() > 2) n = a2.num <= 0 ? 0 : std::min<double>(double(n), std::trunc(a2.num));
            s = s.substr(from, n);
            break;
        }
        case Fn::Left:
        case Fn::Right: {
            // Capped at the text's length, which also keeps the subtraction for RIGHT() from going
            // below zero.
            size_t n = a1.num <= 0 ? 0 : std::min<double>(double(s.size()), std::trunc(a1.num));
            s = fn_ == Fn::Left ? s.substr(0, n) : s.substr(s.size() - n);
            break;
        }
        case Fn::Padl:
        case Fn::Padr:
        case Fn::Padc: {
            char fill = args_.size() > 2 && !a2.str.empty() ? a2.str[0] : ' ';
            // The target length is the node's static width, fixed by ParseCall() from the constant
            // argument.
            size_t n = static_cast<size_t>(width);
            if (s.size() > n) {
                // A value that is too long keeps its first n characters, for PADL() as well.
                s.resize(n);
            } else {
                size_t pad = n - s.size();
                // An odd blank goes to the right for PADC(): "ab" in 5 has pad = 3 and left = 1,
                // giving one blank before and two after.
                size_t left = fn_ == Fn::Padl ? pad : fn_ == Fn::Padc ? pad / 2 : 0;
                s.insert(0, left, fill);
                s.append(pad - left, fill);
            }
            break;
        }
        case Fn::Space:
            // width is the constant count that ParseCall() has already checked.
            s.assign(static_cast<size_t>(width), ' ');
            break;
        case Fn::Replicate: {
            // The text can be shorter than its static width, as with TRIM(), so the result may
            // stay below the node's width. The width test in the loop caps the total as well.
            std::string one = s;
            s.clear();
            for (int k = ClampToInt(a1.num, 0, width); k > 0 && s.size() + one.size() <= size_t(width); --k) s += one;
            break;
        }
        case Fn::Len:
            // Counts trailing blanks, so LEN() of a character field is the field's length unless
            // the field is trimmed first.
            out.num = static_cast<double>(s.size());
            break;
        case Fn::Chr:
            // NaN and codes outside 0 to 255 fail the record; the cast below drops a fraction.
            if (!(out.num >= 0 && out.num < 256)) return false;
            s.assign(1, static_cast<char>(static_cast<unsigned char>(out.num)));
            break;
        case Fn::Asc:
            out.num = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
            break;
        case Fn::Bintoc: {
            // The number offset to unsigned and written big-endian, so the bytes sort as the numbers.
            double v = std::trunc(out.num);
            // Half the range of the chosen size: 128 for one byte, 32768 for two. Numbers outside
            // -half to half - 1 cannot be stored and fail the record.
            double half = std::ldexp(1.0, 8 * width - 1);
            if (!(v >= -half && v < half)) return false;
            // With one byte, -1 becomes 127 (7F) and 0 becomes 128 (80), so negative numbers sort
            // first. With two bytes, 5 becomes 32773, written 80 05.
            uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(v + half));
            s.assign(static_cast<size_t>(width), '\0');
            for (int k = width - 1; k >= 0; --k, u >>= 8) s[k] = static_cast<char>(u & 0xFF);
            break;
        }
        case Fn::Dtoc:
            s = out.num == 0 ? std::string(8, ' ') : JulianToText(out.num);
            break;
        case Fn::Ttoc: {
            // The result for an empty datetime and for a day outside the calendar range; both
            // leave the case early.
            s.assign(14, ' ');
            if (out.num == 0) break;
            double day = std::floor(out.num);
            // Rounded, because a fraction of a day rarely hits a whole second exactly; truncating
            // could show the second before.
            int secs = ClampToInt(std::round((out.num - day) * 86400.0), 0, 86400);
            // A time within half a second of midnight rounds to 86400, which is 00:00:00 of the
            // next day and not a valid hour 24.
            if (secs == 86400) day += 1, secs = 0;
            std::string date = JulianToText(day);
            if (date[0] == ' ') break;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%02d%02d%02d", secs / 3600, secs / 60 % 60, secs % 60);
            s = date + buf;
            break;
        }
        case Fn::Str: {
            // Only the number of decimals is read here; the length is the node's width, 10 when
            // the call gives none.
            int dec = args_.size() > 2 ? ClampToInt(a2.num, 0, 18) : 0;
            s = FormatStr(out.num, width, dec);
            break;
        }
        case Fn::Dtos:
            s = out.num == 0 ? std::string(8, ' ') : JulianToText(out.num);
            break;
        case Fn::Val:
            out.num = ParseNumber(s.data(), s.size());
            break;
        case Fn::Int:
            out.num = std::trunc(out.num);
            break;
        case Fn::Abs:
            out.num = std::fabs(out.num);
            break;
        case Fn::Round:
            out.num = RoundHalfAway(out.num, ClampToInt(a1.num, -18, 18));
            break;
        case Fn::Empty:
        case Fn::IsNull: {
            // EMPTY() and ISNULL() share this case: the first argument is already in out, with its
            // own type and NULL flag.
            bool isNull = args_[0]->nullable && out.isNull;
            bool empty = false;
            switch (out.type) {
            case 'C': empty = s.find_first_not_of(" \t\r\n") == std::string::npos; break;
            case 'L': empty = !out.b; break;
            // 0 is also the empty date, so one test serves numbers, dates and datetimes.
            default: empty = out.num == 0; break;
            }
            // EMPTY() of a NULL is false, not true.
            out.b = fn_ == Fn::IsNull ? isNull : (!isNull && empty);
            // The answer itself is definite, as NullSafe() promises.
            out.isNull = false;
            break;
        }
        case Fn::Year:
        case Fn::Month:
        case Fn::Day: {
            // Stays 0 for a day outside the calendar range, so the function gives 0 rather than
            // failing.
            int y = 0, m = 0, d = 0;
            if (out.num >= kFirstDay && out.num <= kLastDay + 0.999999)
                CivilFromJulian(static_cast<int32_t>(std::floor(out.num)), &y, &m, &d);
            out.num = fn_ == Fn::Year ? y : fn_ == Fn::Month ? m : d;
            break;
        }
        default:
            return false;
        }
        out.type = type;
        // Holds the result to the static width, from which the key length and the widths of
        // enclosing nodes were worked out.
        if (type == 'C' && s.size() > size_t(width)) s.resize(width);
        return true;
    }

private:
    Fn fn_;
    std::vector<NodePtr> args_;
};

// ---- Lexer ----

enum class Tok {
    End, Number, Text, Date, Name, LParen, RParen, Comma,
    Plus, Minus, Star, Slash, Percent, Caret,
    Eq, Exact, Ne, Lt, Gt, Le, Ge, Dollar,
    And, Or, Not, True, False, Bad,
};

struct Token {
    Tok kind = Tok::End;
    std::string text; // Number: its digits; Text: contents; Name: upper case; Date: YYYYMMDD[ HHMMSS]
    // Offset of the token in the source, from which Describe() quotes the text for an error
    // message.
    size_t pos = 0;
};

// Delivers one token per call and never fails outright: what it cannot read comes back as
// Tok::Bad, with either a message or the offending characters as its text. At the end of the
// source each further call gives Tok::End.
class Lexer {
public:
    explicit Lexer(const std::string& src) : src_(src) {}

    Token Next() {
        while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' ||
                                      src_[pos_] == '\n'))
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
        // Gives NUL past the end, so the look-ahead below needs no bounds checks.
        auto at = [&](size_t i) { return pos_ + i < src_.size() ? src_[pos_ + i] : '\0'; };
        // A point followed by a digit starts a number, so ".5" has to be tested before the dotted
        // words.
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
            // There is no escape character: the literal runs to the next closing mark, so a text
            // with one kind of quote in it has to be written in another kind.
            char close = c == '[' ? ']' : c;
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
        // "->" becomes one Bad token so that ParsePrimary() can recognise it after a name and
        // explain the problem.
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

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

    Token LexNumber() {
        Token t;
        t.pos = pos_;
        size_t start = pos_;
        while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
        // In x=1.AND.y=2 the point belongs to the operator, so the number ends at 1. Otherwise
        // "1." would be taken and "AND" left over as a name.
        if (pos_ < src_.size() && src_[pos_] == '.' && !IsDotWord(pos_)) {
            ++pos_;
            while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
        }
        if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
            size_t j = pos_ + 1;
            if (j < src_.size() && (src_[j] == '+' || src_[j] == '-')) ++j;
            // Without a digit the letter is left for the next token.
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
    size_t DotWordLength(size_t p) const {
        static const char* const kWords[] = {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."};
        for (const char* w : kWords) {
            size_t n = std::strlen(w);
            // p must lie inside the source, or the unsigned subtraction would wrap; both callers
            // pass the position of a point they have just seen.
            if (src_.size() - p >= n && AsciiUpper(src_.substr(p, n)) == w) return n;
        }
        return 0;
    }
    bool IsDotWord(size_t p) const { return DotWordLength(p) != 0; }

    Token LexDotWord() {
        Token t;
        t.pos = pos_;
        size_t n = DotWordLength(pos_);
        if (n == 0) {
            t.kind = Tok::Bad;
            // A one-character text, which Describe() tells from a message by its length and quotes
            // from the source instead.
            t.text = ".";
            ++pos_;
            return t;
        }
        std::string w = AsciiUpper(src_.substr(pos_, n));
        pos_ += n;
        t.text = w;
        if (w == ".AND.") t.kind = Tok::And;
        else if (w == ".OR.") t.kind = Tok::Or;
        else if (w == ".NOT.") t.kind = Tok::Not;
        else if (w == ".T." || w == ".Y.") t.kind = Tok::True;
        else t.kind = Tok::False;
        return t;
    }

    // {} or { } is the empty date; {^yyyy-mm-dd} a date, {^yyyy-mm-dd hh:mm[:ss]} a datetime.
    Token LexDate() {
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
        // Failure is assumed from here on, so each early return below reports this message; kind
        // and text are replaced once the date has passed its checks.
        t.kind = Tok::Bad;
        t.text = "the date literal {" + body + "} cannot be read";
        if (body.find_first_not_of(' ') == std::string::npos) {
            t.kind = Tok::Date;
            // An empty text is how ParsePrimary() recognises the empty date.
            t.text = "";
            return t;
        }
        int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0, used = 0;
        char s1 = 0, s2 = 0;
        // The five conversions are the three numbers and two separators; %n is not counted, and
        // used is set only when all of them matched.
        if (std::sscanf(body.c_str(), "^%4d%c%2d%c%2d%n", &y, &s1, &m, &s2, &d, &used) < 5) return t;
        if ((s1 != '-' && s1 != '/' && s1 != '.') || s2 != s1) return t;
        std::string rest = body.substr(used);
        bool hasTime = rest.find_first_not_of(' ') != std::string::npos;
        if (hasTime) {
            // n is set after the minutes and again after the seconds if they are there, so it
            // marks the end of what was read. For "12:30:" it stays after the 30, and the stray
            // colon is refused.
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
        // 8 or 14 digits; ParsePrimary() tells a date from a datetime by this length.
        std::snprintf(buf, sizeof buf, hasTime ? "%04d%02d%02d%02d%02d%02d" : "%04d%02d%02d", y, m, d, hh, mi, ss);
        t.kind = Tok::Date;
        t.text = buf;
        return t;
    }

    // A reference, so the source must outlive the lexer.
    const std::string& src_;
    size_t pos_ = 0;
};

// ---- Parser ----

class Parser {
public:
    Parser(const std::string& src, const FieldResolver& resolve, std::string* error)
        : src_(src), lexer_(src), resolve_(resolve), error_(error) {}

    NodePtr ParseAll() {
        // Checked before the first token is read, which bounds the work for everything that
        // follows.
        if (src_.size() > kMaxSource) return Fail("the expression is longer than 4096 characters");
        Advance();
        NodePtr n = ParseOr();
        if (!n) return nullptr;
        // A complete expression followed by anything else, as in "a b", is an error.
        if (tok_.kind != Tok::End) return Fail("unexpected " + Describe(tok_));
        return n;
    }

private:
    // Counts a level for as long as the guard lives, so each return path, failures included,
    // counts it back down.
    struct Nesting {
        explicit Nesting(int& n) : n_(n) { ++n_; }
        ~Nesting() { --n_; }
        int& n_;
    };

    NodePtr Fail(const std::string& why) {
        // Only the first message is kept, as it comes from the spot where parsing went wrong. The
        // null result lets callers write return Fail(...).
        if (error_ != nullptr && !failed_) *error_ = why;
        failed_ = true;
        return nullptr;
    }
    void Advance() { tok_ = lexer_.Next(); }
    bool Accept(Tok k) {
        if (tok_.kind != k) return false;
        Advance();
        return true;
    }
    std::string Describe(const Token& t) const {
        if (t.kind == Tok::End) return "end of the expression";
        // A Bad token's text is a message when longer than two characters; shorter ones are source
        // characters such as "->".
        if (t.kind == Tok::Bad && t.text.size() > 2) return t.text;
        return "\"" + src_.substr(t.pos, std::min<size_t>(12, src_.size() - t.pos)) + "\"";
    }
    bool TooDeep() { return nesting_ > kMaxNesting; }

    // Finishes a node: height and width bounds, and folding of constant subtrees.
    NodePtr Finish(NodePtr n, std::initializer_list<const Node*> kids) {
        for (const Node* k : kids) {
            n->height = std::max(n->height, k->height + 1);
            n->nullable = n->nullable || k->nullable;
            n->recordBound = n->recordBound || k->recordBound;
        }
        // Must come before the trial evaluation below, which recurses as deep as the tree is high.
        if (n->height > kMaxHeight) return Fail("the expression is nested too deeply");
        if (n->width > kMaxWidth) return Fail("the expression's value is too long");
        // Nothing in such a subtree reads the record, so an empty one serves to evaluate it, and
        // the constant that replaces it has height 1. If the evaluation fails, as for 1/0, the
        // node is kept: the expression compiles and fails when it is evaluated.
        if (!n->recordBound) {
            Value v;
            RecordView none;
            EvalContext ctx{none};
            if (n->Eval(ctx, v)) {
                v.type = n->type;
                int w = n->width;
                auto folded = std::make_unique<ConstNode>(std::move(v));
                folded->width = w; // a folded TRIM() keeps its static width
                return folded;
            }
        }
        return n;
    }

    static const char* TypeName(char t) {
        switch (t) {
        case 'C': return "character";
        case 'N': case 'I': return "numeric";
        case 'D': return "date";
        case 'T': return "datetime";
        case 'L': return "logical";
        default: return "unknown";
        }
    }

    NodePtr ParseOr() {
        Nesting guard(nesting_);
        // With this level and the one in ParsePrimary(), the innermost of 31 nested parentheses
        // reaches 1 + 2 * 31 = 63 and passes; a 32nd ends at 65 and is refused.
        if (TooDeep()) return Fail("the expression is nested too deeply");
        NodePtr lhs = ParseAnd();
        while (lhs && tok_.kind == Tok::Or) {
            Advance();
            // The loop makes the operator group from the left. A failed right side arrives in
            // Logical() as nullptr and ends the loop.
            lhs = Logical(Op::Or, std::move(lhs), ParseAnd());
        }
        return lhs;
    }

    NodePtr ParseAnd() {
        NodePtr lhs = ParseNot();
        while (lhs && tok_.kind == Tok::And) {
            Advance();
            lhs = Logical(Op::And, std::move(lhs), ParseNot());
        }
        return lhs;
    }

    NodePtr Logical(Op op, NodePtr a, NodePtr b) {
        if (!b) return nullptr;
        if (a->type != 'L' || b->type != 'L')
            return Fail(std::string(op == Op::And ? ".AND." : ".OR.") + " needs logical values");
        // Taken before the moves, which empty a and b; Finish() still needs to look at the
        // operands.
        const Node *ka = a.get(), *kb = b.get();
        auto n = std::make_unique<BinaryNode>(op, std::move(a), std::move(b));
        n->type = 'L';
        return Finish(std::move(n), {ka, kb});
    }

    NodePtr ParseNot() {
        if (tok_.kind != Tok::Not) return ParseCompare();
        Nesting guard(nesting_);
        if (TooDeep()) return Fail("the expression is nested too deeply");
        Advance();
        // The operand reaches over a whole comparison: .NOT. a = b means .NOT. (a = b).
        NodePtr a = ParseNot();
        if (!a) return nullptr;
        if (a->type != 'L') return Fail(".NOT. needs a logical value");
        const Node* kid = a.get();
        auto n = std::make_unique<UnaryNode>(Op::Not, std::move(a));
        n->type = 'L';
        return Finish(std::move(n), {kid});
    }

    NodePtr ParseCompare() {
        NodePtr lhs = ParseAdditive();
        // Comparisons group from the left: a = b = c compares the logical result of a = b with c,
        // which the type check allows only if c is logical.
        for (;;) {
            if (!lhs) return nullptr;
            Op op;
            switch (tok_.kind) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::Exact: op = Op::Exact; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Ge: op = Op::Ge; break;
            case Tok::Dollar: op = Op::Contains; break;
            default: return lhs;
            }
            std::string opText = tok_.text;
            Advance();
            NodePtr rhs = ParseAdditive();
            if (!rhs) return nullptr;
            char a = lhs->type, b = rhs->type;
            // Logical values have no order, so they allow only the equality operators; a date may
            // be compared with a datetime.
            bool ok = (a == 'C' && b == 'C') || (IsNumeric(a) && IsNumeric(b)) ||
                      (IsDateLike(a) && IsDateLike(b)) ||
                      (a == 'L' && b == 'L' && (op == Op::Eq || op == Op::Exact || op == Op::Ne));
            if (op == Op::Contains) ok = a == 'C' && b == 'C';
            if (!ok)
                return Fail("operator " + opText + " cannot compare " + TypeName(a) + " with " + TypeName(b) +
                            " values");
            const Node *ka = lhs.get(), *kb = rhs.get();
            auto n = std::make_unique<BinaryNode>(op, std::move(lhs), std::move(rhs));
            n->type = 'L';
            lhs = Finish(std::move(n), {ka, kb});
        }
    }

    NodePtr ParseAdditive() {
        NodePtr lhs = ParseTerm();
        while (lhs && (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus)) {
            Op op = tok_.kind == Tok::Plus ? Op::Add : Op::Sub;
            Advance();
            NodePtr rhs = ParseTerm();
            if (!rhs) return nullptr;
            // t is the result type and stays 0 when no rule fits, as for date + date, number -
            // date or a date minus a datetime.
            char a = lhs->type, b = rhs->type, t = 0;
            if (a == 'C' && b == 'C') t = 'C';
            else if (IsNumeric(a) && IsNumeric(b)) t = 'N';
            else if (IsDateLike(a) && IsNumeric(b)) t = a;
            else if (op == Op::Add && IsNumeric(a) && IsDateLike(b)) t = b;
            else if (op == Op::Sub && IsDateLike(a) && a == b) t = 'N';
            if (t == 0)
                return Fail(std::string("operator ") + (op == Op::Add ? "+" : "-") + " cannot combine " +
                            TypeName(a) + " and " + TypeName(b) + " values");
            const Node *ka = lhs.get(), *kb = rhs.get();
            auto n = std::make_unique<BinaryNode>(op, std::move(lhs), std::move(rhs));
            // Two 'I' fields add up to an 'N', so their sum has an 8-byte key.
            n->type = t;
            // Both "+" and "-" keep all the characters of both texts, so the widths add up.
            if (t == 'C') n->width = ka->width + kb->width;
            lhs = Finish(std::move(n), {ka, kb});
        }
        return lhs;
    }

    // Shared by the multiplying operators and the power; a null b means its error has already been
    // reported.
    NodePtr Arithmetic(Op op, NodePtr a, NodePtr b, const char* opText) {
        if (!b) return nullptr;
        if (!IsNumeric(a->type) || !IsNumeric(b->type)) return Fail(std::string("operator ") + opText + " needs numeric values");
        const Node *ka = a.get(), *kb = b.get();
        auto n = std::make_unique<BinaryNode>(op, std::move(a), std::move(b));
        n->type = 'N';
        return Finish(std::move(n), {ka, kb});
    }

    NodePtr ParseTerm() {
        NodePtr lhs = ParseUnary();
        while (lhs && (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent)) {
            Tok k = tok_.kind;
            Advance();
            Op op = k == Tok::Star ? Op::Mul : k == Tok::Slash ? Op::Div : Op::Mod;
            // Grouping is from the left, so 8 / 4 / 2 is 1.
            lhs = Arithmetic(op, std::move(lhs), ParseUnary(), k == Tok::Star ? "*" : k == Tok::Slash ? "/" : "%");
        }
        return lhs;
    }

    NodePtr ParseUnary() {
        if (tok_.kind != Tok::Minus && tok_.kind != Tok::Plus) return ParsePower();
        Nesting guard(nesting_);
        if (TooDeep()) return Fail("the expression is nested too deeply");
        bool neg = tok_.kind == Tok::Minus;
        Advance();
        // The power binds tighter than the sign: -2 ^ 2 is -(2 ^ 2) = -4.
        NodePtr a = ParseUnary();
        if (!a) return nullptr;
        if (!IsNumeric(a->type)) return Fail("a sign needs a numeric value");
        // A plus adds no node, so an 'I' operand keeps its type and its 4-byte key.
        if (!neg) return a;
        const Node* kid = a.get();
        auto n = std::make_unique<UnaryNode>(Op::Neg, std::move(a));
        n->type = 'N';
        return Finish(std::move(n), {kid});
    }

    NodePtr ParsePower() {
        NodePtr base = ParsePrimary();
        if (base && tok_.kind == Tok::Caret) {
            Nesting guard(nesting_);
            if (TooDeep()) return Fail("the expression is nested too deeply");
            Advance();
            // The exponent is a unary, which allows 2 ^ -1 and makes powers group from the right:
            // 2 ^ 3 ^ 2 is 2 ^ 9 = 512.
            return Arithmetic(Op::Pow, std::move(base), ParseUnary(), "^");
        }
        return base;
    }

    NodePtr Constant(Value v) { return std::make_unique<ConstNode>(std::move(v)); }

    NodePtr ParsePrimary() {
        // A copy, because Advance() overwrites tok_ while the cases still need this token.
        Token t = tok_;
        switch (t.kind) {
        case Tok::Number: {
            Advance();
            Value v;
            v.type = 'N';
            v.num = ParseNumber(t.text.data(), t.text.size());
            return Constant(std::move(v));
        }
        case Tok::Text: {
            Advance();
            if (t.text.size() > size_t(kMaxWidth)) return Fail("a text literal is too long");
            Value v;
            v.type = 'C';
            v.str = t.text;
            return Constant(std::move(v));
        }
        case Tok::True:
        case Tok::False: {
            Advance();
            Value v;
            v.type = 'L';
            v.b = t.kind == Tok::True;
            return Constant(std::move(v));
        }
        case Tok::Date: {
            Advance();
            Value v;
            // 14 digits make a datetime; 8 digits or the empty text a date. The empty date keeps
            // num at 0.
            v.type = t.text.size() > 8 ? 'T' : 'D';
            if (!t.text.empty()) {
                v.num = DateTextToJulian(t.text.c_str());
                if (v.type == 'T') {
                    int hh = std::atoi(t.text.substr(8, 2).c_str()), mi = std::atoi(t.text.substr(10, 2).c_str()),
                        ss = std::atoi(t.text.substr(12, 2).c_str());
                    // 12:00:00 is 43200 seconds, which adds 0.5 to the day number.
                    v.num += (hh * 3600 + mi * 60 + ss) / 86400.0;
                }
            }
            return Constant(std::move(v));
        }
        case Tok::LParen: {
            Nesting guard(nesting_);
            if (TooDeep()) return Fail("the expression is nested too deeply");
            Advance();
            NodePtr n = ParseOr();
            if (!n) return nullptr;
            if (!Accept(Tok::RParen)) return Fail("a closing parenthesis is missing");
            return n;
        }
        case Tok::Name: {
            Advance();
            // The parenthesis decides between function and field, so a field may bear the name of
            // a function.
            if (tok_.kind == Tok::LParen) {
                Nesting guard(nesting_);
                if (TooDeep()) return Fail("the expression is nested too deeply");
                Advance();
                return ParseCall(t.text);
            }
            if (tok_.kind == Tok::Bad && tok_.text == "->")
                return Fail(t.text + "-> names another table; only this table's fields can be used");
            return FieldRef(t.text);
        }
        case Tok::Bad:
            return Fail(t.text.size() > 2 ? t.text : "unexpected " + Describe(t));
        case Tok::End:
            return Fail("the expression ends too early");
        default:
            return Fail("unexpected " + Describe(t));
        }
    }

    NodePtr FieldRef(const std::string& name) {
        // An unset resolver knows no fields.
        const FieldDesc* f = resolve_ ? resolve_(name) : nullptr;
        if (f == nullptr) return Fail("unknown field " + name);
        char vt = 0;
        // The least length FieldNode::Eval() may assume for the type. The binary types and dates
        // are read at a fixed size, whatever length the header gives.
        uint16_t need = 1;
        switch (f->type) {
        case 'C': case 'V': case 'Q': vt = 'C'; break;
        case 'N': case 'F': vt = 'N'; break;
        case 'B': case 'Y': vt = 'N', need = 8; break;
        // 'I' is the one numeric type kept apart from 'N', for the sake of its shorter key.
        case 'I': vt = 'I', need = 4; break;
        case 'D': vt = 'D', need = 8; break;
        case 'T': vt = 'T', need = 8; break;
        case 'L': vt = 'L'; break;
        default:
            return Fail("field " + name + " of type " + std::string(1, f->type) + " cannot be used in an expression");
        }
        if (f->len < need) return Fail("field " + name + " is too short for its type");
        auto n = std::make_unique<FieldNode>(*f, vt);
        return Finish(std::move(n), {});
    }

    // A constant number argument, or nullptr (a field or other record-dependent value).
    static const Value* ConstArg(const NodePtr& n) {
        // Folding has already run on the argument, so 2 + 3 or VAL("5") counts as a constant just
        // like a plain 5.
        return n->IsConstant() ? &static_cast<const ConstNode&>(*n).value() : nullptr;
    }

    // Called with tok_ just past the opening parenthesis. It parses the arguments, checks their
    // number and types against the table, then works out the static width, which for several
    // functions requires a constant argument.
    NodePtr ParseCall(const std::string& name) {
        const FnInfo* info = FindFunction(name);
        if (info == nullptr) return Fail("unknown function " + name + "()");
        std::vector<NodePtr> args;
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                NodePtr a = ParseOr();
                if (!a) return nullptr;
                args.push_back(std::move(a));
                // No function takes more than three, so a long list is dropped early; the exact
                // count is checked after the closing parenthesis.
                if (args.size() > 3) return Fail(std::string(info->name) + "() is given too many values");
                if (!Accept(Tok::Comma)) break;
            }
        }
        if (!Accept(Tok::RParen)) return Fail("a closing parenthesis is missing after " + std::string(info->name) + "(");
        int argc = static_cast<int>(args.size());
        std::string fname = std::string(info->name) + "()";
        if (argc < info->minArgs || argc > static_cast<int>(std::strlen(info->args)))
            return Fail(fname + " is given " + std::to_string(argc) + " values");
        const char* types = info->args;
        char result = info->result;
        for (int i = 0; i < argc; ++i) {
            char want = types[i], got = args[i]->type;
            bool ok = want == '*' || (want == 'C' && got == 'C') || (want == 'N' && IsNumeric(got)) ||
                      (want == 'D' && IsDateLike(got)) || (want == 'L' && got == 'L');
            if (!ok)
                return Fail(fname + " needs a " + TypeName(want == 'D' ? 'D' : want) + " value as argument " +
                            std::to_string(i + 1) + ", not a " + TypeName(got) + " one");
        }

        int width = 0;
        const Value* c1 = argc > 1 ? ConstArg(args[1]) : nullptr;
        const Value* c2 = argc > 2 ? ConstArg(args[2]) : nullptr;
        // The width of the first argument is the starting point for most text functions; it is 0
        // for other types.
        int w0 = argc > 0 ? args[0]->width : 0;
        switch (info->fn) {
        case Fn::Upper: case Fn::Lower: case Fn::Trim: case Fn::Ltrim: case Fn::Alltrim:
            width = w0;
            break;
        case Fn::Substr: {
            // With constant bounds the width is what those bounds leave of the value.
            width = w0;
            if (c1 != nullptr) {
                if (!(c1->num >= 1)) return Fail("SUBSTR() needs a start of 1 or more");
                width = c1->num > w0 ? 0 : w0 - static_cast<int>(c1->num) + 1;
            }
            // For a value of width 10, SUBSTR(x, 3, 4) starts from 10 - 3 + 1 = 8 and ends at 4.
            // With a start taken from the record only the length can narrow the width.
            if (c2 != nullptr) width = std::min<double>(width, std::max(0.0, std::trunc(c2->num)));
            break;
        }
        case Fn::Left: case Fn::Right:
            // A count taken from the record can be anything, so the full width of the value is the
            // bound.
            width = c1 != nullptr ? ClampToInt(c1->num, 0, w0) : w0;
            break;
        case Fn::Str: case Fn::Padl: case Fn::Padr: case Fn::Padc: {
            // The length becomes the static width and so must be known now. Only STR() may leave
            // it out, and it then gets 10.
            const Value* len = argc > 1 ? c1 : nullptr;
            if (argc > 1 && len == nullptr) return Fail(fname + " needs a constant length");
            double w = len != nullptr ? std::trunc(len->num) : 10;
            if (!(w >= 1 && w <= kMaxStrWidth)) return Fail(fname + " needs a length from 1 to 255");
            width = static_cast<int>(w);
            break;
        }
        case Fn::Space: case Fn::Replicate: {
            const Value* count = info->fn == Fn::Space ? ConstArg(args[0]) : c1;
            // The width of one copy. REPLICATE() counts the static width of its text, so a trimmed
            // text is measured at its full width.
            int per = info->fn == Fn::Space ? 1 : w0;
            if (count == nullptr) return Fail(fname + " needs a constant count");
            if (!(count->num >= 0 && count->num * per <= kMaxWidth)) return Fail(fname + " makes a value too long");
            width = static_cast<int>(count->num) * per;
            break;
        }
        case Fn::Bintoc: {
            // -1 stands for a size that is not constant, so the check below refuses it along with
            // the wrong sizes.
            double size = argc > 1 ? (c1 != nullptr ? c1->num : -1) : 4;
            if (size != 1 && size != 2 && size != 4) return Fail("BINTOC() needs a constant size of 1, 2 or 4");
            width = static_cast<int>(size);
            break;
        }
        case Fn::Dtoc: case Fn::Ttoc:
            // Only the format that does not depend on the session's date settings.
            if (c1 == nullptr || c1->num != 1) return Fail(fname + " needs the format 1 in an index expression");
            width = info->fn == Fn::Dtoc ? 8 : 14;
            break;
        case Fn::Dtos:
            width = 8;
            break;
        case Fn::Chr:
            width = 1;
            break;
        case Fn::Iif: case Fn::Nvl: {
            // The last two arguments are the possible results for both functions: the second and
            // third of IIF(), the first and second of NVL().
            const Node& a = *args[argc - 2];
            const Node& b = *args[argc - 1];
            if (a.type == b.type) result = a.type;
            else if (IsNumeric(a.type) && IsNumeric(b.type)) result = 'N';
            else return Fail(fname + " needs two values of the same type");
            // The wider branch sets the width, so the key length does not depend on which one a
            // record picks.
            width = std::max(a.width, b.width);
            break;
        }
        default:
            break;
        }

        std::vector<const Node*> kids;
        // Collected before args is moved into the node; the nodes themselves stay where they are,
        // so the pointers remain good.
        for (const NodePtr& a : args) kids.push_back(a.get());
        // DELETED() has no argument that could mark it as depending on the record, so it is marked
        // here; otherwise it would be folded to a constant.
        bool nullable = false, bound = info->fn == Fn::Deleted;
        int height = 1;
        for (const Node* k : kids) {
            nullable = nullable || k->nullable;
            bound = bound || k->recordBound;
            height = std::max(height, k->height + 1);
        }
        auto n = std::make_unique<CallNode>(info->fn, std::move(args));
        n->type = result;
        n->width = result == 'C' ? width : 0;
        n->height = height;
        n->recordBound = bound;
        n->nullable = NullSafe(info->fn) ? false : nullable;
        // NVL() can be NULL only if its replacement can be too; the general rule would mark it as
        // soon as either is.
        if (info->fn == Fn::Nvl) n->nullable = kids[0]->nullable && kids[1]->nullable;
        // No kids are passed: height and recordBound are already merged above, and Finish() would
        // otherwise spread the arguments' nullable over the exceptions just made.
        return Finish(std::move(n), {});
    }

    const std::string& src_;
    Lexer lexer_;
    // A reference, so the resolver must outlive the parser; Compile() uses the parser only within
    // its own call.
    const FieldResolver& resolve_;
    std::string* error_;
    Token tok_;
    int nesting_ = 0;
    bool failed_ = false;
};

// Turns the tree's values into index keys and FOR results. Length, type and NULL indicator come
// from the root's static properties, so they are the same for each record.
class CompiledExpr : public KeyExpr {
public:
    explicit CompiledExpr(NodePtr root) : root_(std::move(root)) {}

    char ResultType() const override { return root_->type; }
    // The number of bytes EvalKey() writes. It can be 0 for a character expression whose static
    // width is 0.
    int KeyLength() const override {
        switch (root_->type) {
        case 'C': return root_->width;
        case 'I': return 4;
        case 'L': return 1;
        default: return 8;
        }
    }
    bool Nullable() const override { return root_->nullable; }

    // out must have room for KeyLength() bytes. When the result is false, neither out nor isNull
    // has been written.
    bool EvalKey(const RecordView& record, uint8_t* out, bool* isNull) const override {
        Value v;
        EvalContext ctx{record};
        if (!root_->Eval(ctx, v)) return false;
        size_t len = static_cast<size_t>(KeyLength());
        if (!root_->nullable && v.isNull) {
            // Cannot happen with the node types above; a key without indicator keys NULL as blank.
            v = Value();
            v.type = root_->type;
        }
        if (isNull != nullptr) *isNull = v.isNull;
        if (len == 0) return true; // an empty character key: nothing to write
        if (v.isNull) {
            // The whole key is filled with one byte value, so the caller should go by isNull to
            // recognise a NULL.
            std::memset(out, kKeyNull, len);
            return true;
        }
        switch (root_->type) {
        case 'C': EncodeTextKey(v.str.data(), v.str.size(), out, len); break;
        // The clamp makes the conversion from double well defined. Numbers, dates and datetimes
        // share the 8-byte numeric key below.
        case 'I': EncodeIntegerKey(ClampToInt(v.num, INT32_MIN, INT32_MAX), out); break;
        case 'L': out[0] = LogicalKey(v.b); break;
        default: EncodeNumericKey(v.num, out); break;
        }
        return true;
    }

    // The return value says whether the expression could be evaluated, *result what it gave. An
    // expression that is not logical counts as a failure, and NULL gives false.
    bool EvalLogical(const RecordView& record, bool* result) const override {
        if (root_->type != 'L') return false;
        Value v;
        EvalContext ctx{record};
        if (!root_->Eval(ctx, v)) return false;
        if (result != nullptr) *result = v.b && !v.isNull;
        return true;
    }

private:
    NodePtr root_;
};

} // namespace

// Returns nullptr on failure, with the reason in *error if the caller passed one. The tree holds
// its own values and field descriptors, so neither source nor resolve is needed after this
// returns.
std::unique_ptr<KeyExpr> KeyExpr::Compile(const std::string& source, const FieldResolver& resolve,
                                          std::string* error) {
    Parser parser(source, resolve, error);
    NodePtr root = parser.ParseAll();
    if (!root) return nullptr;
    return std::make_unique<CompiledExpr>(std::move(root));
}

} // namespace cbase
