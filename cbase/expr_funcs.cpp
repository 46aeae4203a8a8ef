// The built-in functions of key and FOR expressions, each described once in kBuiltins: its
// name, how many arguments it takes and of which types, its result type, when its value can be
// NULL, how the compiler sizes its character result, and how it is evaluated.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cbase/bytes.h"
#include "cbase/expr_internal.h"
#include "cbase/keys.h"

namespace cbase {
namespace expri {
namespace {

// ---- Number and date texts ----

// The decimal text of x with exactly dec decimals, rounded half away from zero on the value's
// 15 significant digits (so 1.005 rounds to 1.01, as the number was meant, not as it is stored).
std::string FormatFixed(double x, int dec) {
    std::string digits = "0";
    int exp10 = 0; // place value of digits[0] is 10^exp10
    bool neg = x < 0;
    if (x != 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
        digits.assign(1, buf[0]);
        digits.append(buf + 2, 14);
        exp10 = std::atoi(buf + 17);
    }
    // Keep the digits whose place value is at least 10^-dec, rounding on the next one.
    int keep = exp10 + dec + 1;
    if (keep < 0) {
        digits = "0", exp10 = 0;
    } else if (keep < static_cast<int>(digits.size())) {
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        int k = keep - 1;
        for (; up && k >= 0; --k) {
            if (digits[k] == '9') {
                digits[k] = '0';
            } else {
                ++digits[k];
                up = false;
            }
        }
        if (up) digits.insert(digits.begin(), '1'), ++exp10;
        if (digits.empty()) digits = "0", exp10 = 0;
    }
    std::string intPart, fracPart;
    for (int place = std::max(exp10, 0); place >= -dec; --place) {
        int k = exp10 - place;
        char d = (k >= 0 && k < static_cast<int>(digits.size())) ? digits[k] : '0';
        (place >= 0 ? intPart : fracPart) += d;
    }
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
        double scale = std::pow(10.0, -dec);
        return RoundHalfAway(x / scale, 0) * scale;
    }
    std::string s = FormatFixed(x, dec);
    return ParseNumber(s.data(), s.size());
}

// DTOS() and DTOC(x, 1): YYYYMMDD, blanks outside the years 1..9999.
std::string JulianToText(double day) {
    if (!(day >= kFirstDay && day <= kLastDay + 0.999999)) return std::string(8, ' ');
    int y, m, d;
    CivilFromJulian(static_cast<int32_t>(std::floor(day)), &y, &m, &d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

// ---- Shapes: static widths and constant arguments ----

// A constant argument, or nullptr (a field or other record-dependent value).
const Value* ConstArg(const std::vector<NodePtr>& args, size_t i) {
    if (i >= args.size() || !args[i]->IsConstant()) return nullptr;
    return &static_cast<const ConstNode&>(*args[i]).value();
}

using Args = std::vector<NodePtr>;

std::string WidthOfFirst(const std::string&, const Args& args, int* width, char*) {
    *width = args[0]->width;
    return "";
}

// With constant bounds the width is what those bounds leave of the value.
std::string SubstrShape(const std::string& fname, const Args& args, int* width, char*) {
    int w0 = args[0]->width;
    const Value* start = ConstArg(args, 1);
    const Value* count = ConstArg(args, 2);
    *width = w0;
    if (start != nullptr) {
        if (!(start->num >= 1)) return fname + " needs a start of 1 or more";
        *width = start->num > w0 ? 0 : w0 - static_cast<int>(start->num) + 1;
    }
    if (count != nullptr) *width = std::min<double>(*width, std::max(0.0, std::trunc(count->num)));
    return "";
}

std::string LeftRightShape(const std::string&, const Args& args, int* width, char*) {
    const Value* n = ConstArg(args, 1);
    *width = n != nullptr ? ClampToInt(n->num, 0, args[0]->width) : args[0]->width;
    return "";
}

// STR(), PADL(), PADR(), PADC(): a constant length, 10 when STR() is given none.
std::string LengthShape(const std::string& fname, const Args& args, int* width, char*) {
    const Value* len = ConstArg(args, 1);
    if (args.size() > 1 && len == nullptr) return fname + " needs a constant length";
    double w = len != nullptr ? std::trunc(len->num) : 10;
    if (!(w >= 1 && w <= kMaxStrWidth)) return fname + " needs a length from 1 to 255";
    *width = static_cast<int>(w);
    return "";
}

// SPACE() and REPLICATE(): a constant count of pieces of a static width.
std::string CountShape(const std::string& fname, const Value* count, int per, int* width) {
    if (count == nullptr) return fname + " needs a constant count";
    // Pieces of width 0 make an empty value whatever the count, which may be any double: it is
    // converted only once it is known to fit.
    if (!(count->num >= 0)) return fname + " needs a count of 0 or more";
    if (per == 0) {
        *width = 0;
        return "";
    }
    if (!(count->num * per <= kMaxWidth)) return fname + " makes a value too long";
    *width = static_cast<int>(count->num) * per;
    return "";
}
std::string SpaceShape(const std::string& fname, const Args& args, int* width, char*) {
    return CountShape(fname, ConstArg(args, 0), 1, width);
}
std::string ReplicateShape(const std::string& fname, const Args& args, int* width, char*) {
    return CountShape(fname, ConstArg(args, 1), args[0]->width, width);
}

std::string BintocShape(const std::string& fname, const Args& args, int* width, char*) {
    const Value* c1 = ConstArg(args, 1);
    double size = args.size() > 1 ? (c1 != nullptr ? c1->num : -1) : 4;
    if (size != 1 && size != 2 && size != 4) return fname + " needs a constant size of 1, 2 or 4";
    *width = static_cast<int>(size);
    return "";
}

// DTOC() and TTOC(): only the format that does not depend on the session's date settings, which
// gives kWidth characters.
template <int kWidth>
std::string DateFormatShape(const std::string& fname, const Args& args, int* width, char*) {
    const Value* format = ConstArg(args, 1);
    if (format == nullptr || format->num != 1) return fname + " needs the format 1 in an index expression";
    *width = kWidth;
    return "";
}

template <int kWidth> std::string FixedWidth(const std::string&, const Args&, int* width, char*) {
    *width = kWidth;
    return "";
}

// IIF() and NVL(): the two values they choose between decide the result.
std::string ChoiceShape(const std::string& fname, const Args& args, int* width, char* result) {
    const Node& a = *args[args.size() - 2];
    const Node& b = *args[args.size() - 1];
    if (a.type == b.type)
        *result = a.type;
    else if (IsNumeric(a.type) && IsNumeric(b.type))
        *result = 'N';
    else
        return fname + " needs two values of the same type";
    *width = std::max(a.width, b.width);
    return "";
}

// ---- Evaluators ----

// The functions that evaluate their own arguments.
bool EvalDeleted(const CallNode&, const EvalContext& ctx, Value& out) {
    out.type = 'L';
    out.isNull = false;
    out.b = ctx.record.rec != nullptr && ctx.record.len > 0 && ctx.record.rec[0] == '*';
    return true;
}

bool EvalIif(const CallNode& call, const EvalContext& ctx, Value& out) {
    Value cond;
    if (!call.args()[0]->Eval(ctx, cond)) return false;
    if (!call.args()[cond.b && !cond.isNull ? 1 : 2]->Eval(ctx, out)) return false;
    out.type = call.type;
    return true;
}

bool EvalNvl(const CallNode& call, const EvalContext& ctx, Value& out) {
    if (!call.args()[0]->Eval(ctx, out)) return false;
    if (out.isNull && !call.args()[1]->Eval(ctx, out)) return false;
    out.type = call.type;
    return true;
}

// Text functions. The trimming ones give an empty text for a NULL.
bool NullToEmpty(Value& out) {
    if (!out.isNull) return false;
    out.str.clear();
    out.isNull = false;
    return true;
}

bool EvalUpper(const CallNode&, Value& out, const Value&, const Value&) {
    for (char& c : out.str) c = static_cast<char>(ToUpper1252(static_cast<unsigned char>(c)));
    return true;
}

bool EvalLower(const CallNode&, Value& out, const Value&, const Value&) {
    for (char& c : out.str) c = static_cast<char>(ToLower1252(static_cast<unsigned char>(c)));
    return true;
}

bool EvalTrim(const CallNode&, Value& out, const Value&, const Value&) {
    if (!NullToEmpty(out)) out.str.erase(out.str.find_last_not_of(' ') + 1);
    return true;
}

bool EvalLtrim(const CallNode&, Value& out, const Value&, const Value&) {
    if (!NullToEmpty(out)) out.str.erase(0, std::min(out.str.find_first_not_of(' '), out.str.size()));
    return true;
}

bool EvalAlltrim(const CallNode& call, Value& out, const Value& a1, const Value& a2) {
    EvalTrim(call, out, a1, a2);
    return EvalLtrim(call, out, a1, a2);
}

bool EvalSubstr(const CallNode& call, Value& out, const Value& a1, const Value& a2) {
    std::string& s = out.str;
    double start = a1.num;
    if (!(start >= 1)) return out.isNull ? (s.clear(), true) : false;
    size_t from = start > double(s.size()) ? s.size() : static_cast<size_t>(start) - 1;
    size_t n = s.size() - from;
    if (call.args().size() > 2) n = a2.num <= 0 ? 0 : std::min<double>(double(n), std::trunc(a2.num));
    s = s.substr(from, n);
    return true;
}

size_t TakeCount(const std::string& s, double count) {
    return count <= 0 ? 0 : std::min<double>(double(s.size()), std::trunc(count));
}

bool EvalLeft(const CallNode&, Value& out, const Value& a1, const Value&) {
    out.str = out.str.substr(0, TakeCount(out.str, a1.num));
    return true;
}

bool EvalRight(const CallNode&, Value& out, const Value& a1, const Value&) {
    out.str = out.str.substr(out.str.size() - TakeCount(out.str, a1.num));
    return true;
}

// PADL(), PADR(), PADC(): the padding goes to the left, the right or both sides (kSide L, R, C).
template <char kSide> bool EvalPad(const CallNode& call, Value& out, const Value&, const Value& a2) {
    std::string& s = out.str;
    char fill = call.args().size() > 2 && !a2.str.empty() ? a2.str[0] : ' ';
    size_t n = static_cast<size_t>(call.width);
    if (s.size() > n) {
        s.resize(n);
    } else {
        size_t pad = n - s.size();
        size_t left = kSide == 'L' ? pad : kSide == 'C' ? pad / 2 : 0;
        s.insert(0, left, fill);
        s.append(pad - left, fill);
    }
    return true;
}

bool EvalSpace(const CallNode& call, Value& out, const Value&, const Value&) {
    out.str.assign(static_cast<size_t>(call.width), ' ');
    return true;
}

bool EvalReplicate(const CallNode& call, Value& out, const Value& a1, const Value&) {
    std::string one = out.str;
    std::string& s = out.str;
    int width = call.width;
    s.clear();
    for (int k = ClampToInt(a1.num, 0, width); k > 0 && s.size() + one.size() <= size_t(width); --k) s += one;
    return true;
}

bool EvalLen(const CallNode&, Value& out, const Value&, const Value&) {
    out.num = static_cast<double>(out.str.size());
    return true;
}

bool EvalChr(const CallNode&, Value& out, const Value&, const Value&) {
    if (!(out.num >= 0 && out.num < 256)) return false;
    out.str.assign(1, static_cast<char>(static_cast<unsigned char>(out.num)));
    return true;
}

bool EvalAsc(const CallNode&, Value& out, const Value&, const Value&) {
    out.num = out.str.empty() ? 0 : static_cast<unsigned char>(out.str[0]);
    return true;
}

// The number offset to unsigned and written big-endian, so the bytes sort as the numbers.
bool EvalBintoc(const CallNode& call, Value& out, const Value&, const Value&) {
    int width = call.width;
    double v = std::trunc(out.num);
    double half = std::ldexp(1.0, 8 * width - 1);
    if (!(v >= -half && v < half)) return false;
    uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(v + half));
    out.str.assign(static_cast<size_t>(width), '\0');
    for (int k = width - 1; k >= 0; --k, u >>= 8) out.str[k] = static_cast<char>(u & 0xFF);
    return true;
}

// DTOS() and DTOC(x, 1) both give YYYYMMDD.
bool EvalDtos(const CallNode&, Value& out, const Value&, const Value&) {
    out.str = out.num == 0 ? std::string(8, ' ') : JulianToText(out.num);
    return true;
}

// TTOC(x, 1): YYYYMMDDHHMMSS, the time rounded to the second.
bool EvalTtoc(const CallNode&, Value& out, const Value&, const Value&) {
    std::string& s = out.str;
    s.assign(14, ' ');
    if (out.num == 0) return true;
    double day = std::floor(out.num);
    int secs = ClampToInt(std::round((out.num - day) * 86400.0), 0, 86400);
    if (secs == 86400) day += 1, secs = 0;
    std::string date = JulianToText(day);
    if (date[0] == ' ') return true;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", secs / 3600, secs / 60 % 60, secs % 60);
    s = date + buf;
    return true;
}

bool EvalStr(const CallNode& call, Value& out, const Value&, const Value& a2) {
    int dec = call.args().size() > 2 ? ClampToInt(a2.num, 0, 18) : 0;
    out.str = FormatStr(out.num, call.width, dec);
    return true;
}

// Numeric functions.
bool EvalVal(const CallNode&, Value& out, const Value&, const Value&) {
    out.num = ParseNumber(out.str.data(), out.str.size());
    return true;
}

bool EvalInt(const CallNode&, Value& out, const Value&, const Value&) {
    out.num = std::trunc(out.num);
    return true;
}

bool EvalAbs(const CallNode&, Value& out, const Value&, const Value&) {
    out.num = std::fabs(out.num);
    return true;
}

bool EvalRound(const CallNode&, Value& out, const Value& a1, const Value&) {
    out.num = RoundHalfAway(out.num, ClampToInt(a1.num, -18, 18));
    return true;
}

// EMPTY() and ISNULL(): never NULL themselves.
template <bool kIsNull> bool EvalEmptyOrNull(const CallNode& call, Value& out, const Value&, const Value&) {
    bool isNull = call.args()[0]->nullable && out.isNull;
    bool empty = false;
    switch (out.type) {
    case 'C': empty = out.str.find_first_not_of(" \t\r\n") == std::string::npos; break;
    case 'L': empty = !out.b; break;
    default: empty = out.num == 0; break;
    }
    out.b = kIsNull ? isNull : (!isNull && empty);
    out.isNull = false;
    return true;
}

// YEAR(), MONTH(), DAY(): 0 for the empty date.
template <int kPart> bool EvalDatePart(const CallNode&, Value& out, const Value&, const Value&) {
    int ymd[3] = {0, 0, 0};
    if (out.num >= kFirstDay && out.num <= kLastDay + 0.999999)
        CivilFromJulian(static_cast<int32_t>(std::floor(out.num)), &ymd[0], &ymd[1], &ymd[2]);
    out.num = ymd[kPart];
    return true;
}

// ---- The table ----

constexpr NullRule kAny = NullRule::Any, kNever = NullRule::Never, kAll = NullRule::All;

// name, min and max arguments, argument types, result, NULL rule, record-bound, shape, eval, lazy
const Builtin kBuiltins[] = {
    {"UPPER", 1, 1, "C", 'C', kAny, false, WidthOfFirst, EvalUpper, nullptr},
    {"LOWER", 1, 1, "C", 'C', kAny, false, WidthOfFirst, EvalLower, nullptr},
    {"TRIM", 1, 1, "C", 'C', kNever, false, WidthOfFirst, EvalTrim, nullptr},
    {"RTRIM", 1, 1, "C", 'C', kNever, false, WidthOfFirst, EvalTrim, nullptr},
    {"LTRIM", 1, 1, "C", 'C', kNever, false, WidthOfFirst, EvalLtrim, nullptr},
    {"ALLTRIM", 1, 1, "C", 'C', kNever, false, WidthOfFirst, EvalAlltrim, nullptr},
    {"SUBSTR", 2, 3, "CNN", 'C', kAny, false, SubstrShape, EvalSubstr, nullptr},
    {"LEFT", 2, 2, "CN", 'C', kAny, false, LeftRightShape, EvalLeft, nullptr},
    {"RIGHT", 2, 2, "CN", 'C', kAny, false, LeftRightShape, EvalRight, nullptr},
    {"STR", 1, 3, "NNN", 'C', kAny, false, LengthShape, EvalStr, nullptr},
    {"DTOS", 1, 1, "D", 'C', kAny, false, FixedWidth<8>, EvalDtos, nullptr},
    {"DTOC", 2, 2, "DN", 'C', kAny, false, DateFormatShape<8>, EvalDtos, nullptr},
    {"TTOC", 2, 2, "DN", 'C', kAny, false, DateFormatShape<14>, EvalTtoc, nullptr},
    {"VAL", 1, 1, "C", 'N', kAny, false, nullptr, EvalVal, nullptr},
    {"IIF", 3, 3, "L**", '*', kAny, false, ChoiceShape, nullptr, EvalIif},
    {"NVL", 2, 2, "**", '*', kAll, false, ChoiceShape, nullptr, EvalNvl},
    {"DELETED", 0, 0, "", 'L', kAny, true, nullptr, nullptr, EvalDeleted},
    {"PADL", 2, 3, "CNC", 'C', kAny, false, LengthShape, EvalPad<'L'>, nullptr},
    {"PADR", 2, 3, "CNC", 'C', kAny, false, LengthShape, EvalPad<'R'>, nullptr},
    {"PADC", 2, 3, "CNC", 'C', kAny, false, LengthShape, EvalPad<'C'>, nullptr},
    {"SPACE", 1, 1, "N", 'C', kAny, false, SpaceShape, EvalSpace, nullptr},
    {"REPLICATE", 2, 2, "CN", 'C', kAny, false, ReplicateShape, EvalReplicate, nullptr},
    {"LEN", 1, 1, "C", 'N', kAny, false, nullptr, EvalLen, nullptr},
    {"CHR", 1, 1, "N", 'C', kAny, false, FixedWidth<1>, EvalChr, nullptr},
    {"ASC", 1, 1, "C", 'N', kAny, false, nullptr, EvalAsc, nullptr},
    {"BINTOC", 1, 2, "NN", 'C', kAny, false, BintocShape, EvalBintoc, nullptr},
    {"INT", 1, 1, "N", 'N', kAny, false, nullptr, EvalInt, nullptr},
    {"ABS", 1, 1, "N", 'N', kAny, false, nullptr, EvalAbs, nullptr},
    {"ROUND", 2, 2, "NN", 'N', kAny, false, nullptr, EvalRound, nullptr},
    {"EMPTY", 1, 1, "*", 'L', kNever, false, nullptr, EvalEmptyOrNull<false>, nullptr},
    {"ISNULL", 1, 1, "*", 'L', kNever, false, nullptr, EvalEmptyOrNull<true>, nullptr},
    {"YEAR", 1, 1, "D", 'N', kAny, false, nullptr, EvalDatePart<0>, nullptr},
    {"MONTH", 1, 1, "D", 'N', kAny, false, nullptr, EvalDatePart<1>, nullptr},
    {"DAY", 1, 1, "D", 'N', kAny, false, nullptr, EvalDatePart<2>, nullptr},
};

} // namespace

const Builtin* FindBuiltin(const std::string& name) {
    for (const Builtin& f : kBuiltins)
        if (name == f.name) return &f;
    if (name.size() >= 4)
        for (const Builtin& f : kBuiltins)
            if (std::strncmp(f.name, name.c_str(), name.size()) == 0) return &f;
    return nullptr;
}

} // namespace expri
} // namespace cbase
