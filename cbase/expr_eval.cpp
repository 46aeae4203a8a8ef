// Evaluation of a compiled expression against one record buffer: fields read from their stored
// form, the operators with xBase's rules for text, dates and NULL, the dispatch of a call to its
// built-in function, and the key a tag stores for the value.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cbase/bytes.h"
#include "cbase/expr_internal.h"
#include "cbase/field.h"
#include "cbase/keys.h"

namespace cbase {
namespace expri {

// ---- Numbers ----

int ClampToInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

double ParseNumber(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    bool neg = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
    size_t start = i, digits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i + 1 < n && (p[i] == 'e' || p[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (p[j] == '+' || p[j] == '-')) ++j;
        if (j < n && p[j] >= '0' && p[j] <= '9') {
            while (j < n && p[j] >= '0' && p[j] <= '9') ++j;
            i = j;
        }
    }
    double v = 0;
    std::from_chars_result r = std::from_chars(p + start, p + i, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the first significant digit's place tells which.
        long place = 0;
        bool seen = false, before = true;
        for (size_t k = start; k < i && p[k] != 'e' && p[k] != 'E'; ++k) {
            if (p[k] == '.')
                before = false;
            else if (p[k] != '0' && !seen)
                seen = true, place += before ? 1 : 0;
            else if (before && seen)
                ++place;
            else if (!before && !seen)
                --place;
        }
        const char* e = std::find_if(p + start, p + i, [](char c) { return c == 'e' || c == 'E'; });
        long exp10 = e < p + i ? std::strtol(std::string(e + 1, p + i).c_str(), nullptr, 10) : 0;
        v = place + std::clamp(exp10, -100000L, 100000L) > 0 ? HUGE_VAL : 0.0;
    }
    return neg ? -v : v;
}

namespace {

// ---- Fields ----

// A field's value as an expression sees it, decoded the way the table stores it (field.h).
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
        if (r.rec == nullptr || size_t(field_.offset) + field_.len > r.len) return false;
        const uint8_t* p = r.rec + field_.offset;
        out.type = type;
        out.isNull = nullable && FieldNull(field_, r);
        switch (field_.type) {
        case 'V':
        case 'Q': out.str.assign(reinterpret_cast<const char*>(p), VarLength(field_, r)); break;
        case 'N':
        case 'F': out.num = ParseNumber(reinterpret_cast<const char*>(p), field_.len); break;
        case 'B': out.num = DoubleValue(p); break;
        case 'Y': out.num = static_cast<double>(CurrencyValue(p)) / 10000.0; break;
        case 'I': out.num = IntegerValue(p); break;
        case 'D': out.num = DateTextToJulian(reinterpret_cast<const char*>(p)); break;
        case 'T': {
            int32_t day = DateTimeDay(p);
            int32_t ms = static_cast<int32_t>(DateTimeMilliseconds(p));
            out.num = (day == 0 && ms == 0) ? 0 : day + ms / 86400000.0;
            break;
        }
        case 'L': out.b = LogicalTrue(p[0]); break;
        default: out.str.assign(reinterpret_cast<const char*>(p), field_.len); break;
        }
        return true;
    }

private:
    FieldDesc field_;
};

// Character comparison under MACHINE collation: raw unsigned bytes, the shorter value read as if
// padded with blanks. The caller treats "=" separately (the right side's length decides).
int CompareText(const std::string& a, const std::string& b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// "=" between texts: the left begins with the right (so "abc" = "ab" holds, and "" matches
// anything); "==" wants both the same, blanks included.
bool TextEquals(const std::string& a, const std::string& b) {
    return b.size() <= a.size() && a.compare(0, b.size(), b) == 0;
}

class UnaryNode : public Node {
public:
    UnaryNode(Op op, NodePtr a) : op_(op), a_(std::move(a)) {}
    bool Eval(const EvalContext& ctx, Value& out) const override {
        if (!a_->Eval(ctx, out)) return false;
        if (op_ == Op::Not) {
            out.b = !out.b;
        } else { // Neg
            out.num = -out.num;
            out.type = 'N';
        }
        return true;
    }
    const Node& operand() const { return *a_; }

private:
    Op op_;
    NodePtr a_;
};

class BinaryNode : public Node {
public:
    BinaryNode(Op op, NodePtr a, NodePtr b) : op_(op), a_(std::move(a)), b_(std::move(b)) {}

    bool Eval(const EvalContext& ctx, Value& out) const override {
        if (op_ == Op::And || op_ == Op::Or) return EvalLogic(ctx, out);
        Value rhs;
        if (!a_->Eval(ctx, out) || !b_->Eval(ctx, rhs)) return false;
        bool null = out.isNull || rhs.isNull;
        char lt = out.type;
        out.type = type;
        out.isNull = null;
        if (op_ < Op::Eq) return EvalArithmetic(out, rhs, lt, null);
        return EvalCompare(out, rhs, lt);
    }

private:
    // + - * / % ^ (Neg is unary): text joined, dates moved by days, numbers.
    bool EvalArithmetic(Value& out, const Value& rhs, char lt, bool null) const {
        switch (op_) {
        case Op::Add:
            if (type == 'C') {
                out.str += rhs.str;
            } else if (IsDateLike(type)) {
                // date + days, days + date, datetime + seconds; the empty date stays empty
                double base = IsDateLike(lt) ? out.num : rhs.num;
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
                size_t blanks = out.str.size() - keep;
                out.str.resize(keep);
                out.str += rhs.str;
                out.str.append(blanks, ' ');
            } else if (IsDateLike(lt) && IsDateLike(rhs.type)) {
                out.num = (out.num - rhs.num) * (lt == 'T' ? 86400.0 : 1.0);
            } else if (IsDateLike(type)) {
                out.num =
                    out.num == 0 ? 0 : out.num - (type == 'T' ? rhs.num / 86400.0 : std::trunc(rhs.num));
            } else {
                out.num -= rhs.num;
            }
            return true;
        case Op::Mul: out.num *= rhs.num; return true;
        case Op::Div:
            if (rhs.num == 0) return null ? (out.num = 0, true) : false;
            out.num /= rhs.num;
            return true;
        case Op::Mod:
            // The result takes the divisor's sign.
            if (rhs.num == 0) return null ? (out.num = 0, true) : false;
            out.num = out.num - rhs.num * std::floor(out.num / rhs.num);
            return true;
        case Op::Pow: out.num = std::pow(out.num, rhs.num); return true;
        default: return false;
        }
    }

    // Comparisons. A NULL on either side makes the result NULL (false in a FOR clause).
    bool EvalCompare(Value& out, const Value& rhs, char lt) const {
        int c = 0;
        bool eq = false;
        if (lt == 'C') {
            c = CompareText(out.str, rhs.str);
            eq = op_ == Op::Exact ? out.str == rhs.str : TextEquals(out.str, rhs.str);
            if (op_ == Op::Contains) eq = out.str.empty() || rhs.str.find(out.str) != std::string::npos;
        } else if (lt == 'L') {
            c = int(out.b) - int(rhs.b);
            eq = c == 0;
        } else {
            c = out.num < rhs.num ? -1 : out.num > rhs.num ? 1 : 0;
            eq = c == 0;
        }
        switch (op_) {
        case Op::Eq:
        case Op::Exact:
        case Op::Contains: out.b = eq; break;
        case Op::Ne: out.b = !eq; break;
        case Op::Lt: out.b = c < 0; break;
        case Op::Gt: out.b = c > 0; break;
        case Op::Le: out.b = c <= 0; break;
        case Op::Ge: out.b = c >= 0; break;
        default: return false;
        }
        return true;
    }

    // Three-valued: .F. .AND. NULL is .F., .T. .OR. NULL is .T., otherwise NULL spreads.
    bool EvalLogic(const EvalContext& ctx, Value& out) const {
        Value rhs;
        if (!a_->Eval(ctx, out) || !b_->Eval(ctx, rhs)) return false;
        bool decisive = op_ == Op::Or; // the value that settles the result
        if ((!out.isNull && out.b == decisive) || (!rhs.isNull && rhs.b == decisive)) {
            out.isNull = false;
            out.b = decisive;
        } else if (out.isNull || rhs.isNull) {
            out.isNull = true;
            out.b = false;
        } else {
            out.b = !decisive;
        }
        out.type = 'L';
        return true;
    }

    Op op_;
    NodePtr a_, b_;
};

class CompiledExpr : public KeyExpr {
public:
    explicit CompiledExpr(NodePtr root) : root_(std::move(root)) {}

    char ResultType() const override { return root_->type; }
    int KeyLength() const override {
        switch (root_->type) {
        case 'C': return root_->width;
        case 'I': return 4;
        case 'L': return 1;
        default: return 8;
        }
    }
    bool Nullable() const override { return root_->nullable; }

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
            std::memset(out, kKeyNull, len);
            return true;
        }
        switch (root_->type) {
        case 'C': EncodeTextKey(v.str.data(), v.str.size(), out, len); break;
        case 'I': EncodeIntegerKey(ClampToInt(v.num, INT32_MIN, INT32_MAX), out); break;
        case 'L': out[0] = LogicalKey(v.b); break;
        default: EncodeNumericKey(v.num, out); break;
        }
        return true;
    }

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

NodePtr MakeFieldNode(const FieldDesc& f, char valueType) {
    return std::make_unique<FieldNode>(f, valueType);
}
NodePtr MakeUnaryNode(Op op, NodePtr a) { return std::make_unique<UnaryNode>(op, std::move(a)); }
NodePtr MakeBinaryNode(Op op, NodePtr a, NodePtr b) {
    return std::make_unique<BinaryNode>(op, std::move(a), std::move(b));
}
std::unique_ptr<KeyExpr> MakeCompiledExpr(NodePtr root) {
    return std::make_unique<CompiledExpr>(std::move(root));
}

// A call: the lazy functions (IIF(), NVL(), DELETED()) evaluate what they need themselves; the
// others get every argument evaluated, NULL when any is, and their text cut to the static width.
bool CallNode::Eval(const EvalContext& ctx, Value& out) const {
    if (fn_.lazy != nullptr) return fn_.lazy(*this, ctx, out);
    if (!args_[0]->Eval(ctx, out)) return false;
    Value a1, a2;
    if (args_.size() > 1 && !args_[1]->Eval(ctx, a1)) return false;
    if (args_.size() > 2 && !args_[2]->Eval(ctx, a2)) return false;
    out.isNull = out.isNull || a1.isNull || a2.isNull;
    if (!fn_.eval(*this, out, a1, a2)) return false;
    out.type = type;
    if (type == 'C' && out.str.size() > size_t(width)) out.str.resize(width);
    return true;
}

} // namespace expri
} // namespace cbase
