// Key and FOR expressions: a small recursive-descent compiler into a tree of typed nodes, and the
// evaluation of that tree against one record buffer.
//
// Every node knows its result type statically (fields are typed by the table header), so type
// errors are found when the tag is opened, never while a record is being indexed. A character
// node also knows its static width: the key length of a character tag is the width of its
// expression, and a shorter value is padded with blanks to it.
#include "cbase/expr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace cbase {
namespace {

// Bounds that keep any input text harmless: a longer source, a deeper tree or a wider character
// value is refused when compiling.
constexpr size_t kMaxSource = 4096;
constexpr int kMaxDepth = 64;
constexpr int kMaxWidth = 65535;

// ---- Dates ----

// The astronomical Julian day number of a proleptic Gregorian date.
int32_t JulianDay(int y, int m, int d) {
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// A DBF date text YYYYMMDD as its Julian day; 0 for a blank or unreadable date.
int32_t DateTextToJulian(const char* t) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v[i] = t[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5];
    int d = v[6] * 10 + v[7];
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return JulianDay(y, m, d);
}

// ---- Values ----

struct Value {
    char type = 'C';
    bool isNull = false;
    std::string str; // 'C'
};

struct EvalContext {
    const RecordView& record;
};

// ---- Nodes ----

class Node {
public:
    virtual ~Node() = default;
    virtual bool Eval(const EvalContext& ctx, Value& out) const = 0;

    char type = 'C';
    int width = 0;         // static width of a character result
    bool nullable = false; // the value can be NULL
    int depth = 1;         // height of the subtree, bounded by kMaxDepth
};

using NodePtr = std::unique_ptr<Node>;

bool FieldIsNull(const RecordView& r, const FieldDesc& f) {
    if (!f.nullable || f.nullBit < 0 || r.nullFlags == nullptr) return false;
    const FieldDesc& nf = *r.nullFlags;
    size_t byte = nf.offset + static_cast<size_t>(f.nullBit / 8);
    if (static_cast<size_t>(f.nullBit / 8) >= nf.len || byte >= r.len) return false;
    return (r.rec[byte] >> (f.nullBit % 8)) & 1;
}

class FieldNode : public Node {
public:
    explicit FieldNode(const FieldDesc& f) : field_(f) {
        type = 'C';
        width = f.len;
        nullable = f.nullable && f.nullBit >= 0;
    }
    bool Eval(const EvalContext& ctx, Value& out) const override {
        const RecordView& r = ctx.record;
        if (r.rec == nullptr || size_t(field_.offset) + field_.len > r.len) return false;
        out.type = 'C';
        out.isNull = FieldIsNull(r, field_);
        out.str.assign(reinterpret_cast<const char*>(r.rec + field_.offset), field_.len);
        return true;
    }

private:
    FieldDesc field_;
};

class LiteralNode : public Node {
public:
    explicit LiteralNode(std::string s) : value_(std::move(s)) {
        type = 'C';
        width = static_cast<int>(value_.size());
    }
    bool Eval(const EvalContext&, Value& out) const override {
        out.type = 'C';
        out.isNull = false;
        out.str = value_;
        return true;
    }

private:
    std::string value_;
};

class ConcatNode : public Node {
public:
    ConcatNode(NodePtr a, NodePtr b) : a_(std::move(a)), b_(std::move(b)) {
        type = 'C';
        width = a_->width + b_->width;
        nullable = a_->nullable || b_->nullable;
        depth = 1 + std::max(a_->depth, b_->depth);
    }
    bool Eval(const EvalContext& ctx, Value& out) const override {
        Value rhs;
        if (!a_->Eval(ctx, out) || !b_->Eval(ctx, rhs)) return false;
        out.isNull = out.isNull || rhs.isNull;
        out.str += rhs.str;
        return true;
    }

private:
    NodePtr a_, b_;
};

class UpperNode : public Node {
public:
    explicit UpperNode(NodePtr a) : a_(std::move(a)) {
        type = 'C';
        width = a_->width;
        nullable = a_->nullable;
        depth = 1 + a_->depth;
    }
    bool Eval(const EvalContext& ctx, Value& out) const override {
        if (!a_->Eval(ctx, out)) return false;
        for (char& c : out.str) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return true;
    }

private:
    NodePtr a_;
};

// ---- Parser ----

class Parser {
public:
    Parser(const std::string& src, const FieldResolver& resolve, std::string* error)
        : src_(src), resolve_(resolve), error_(error) {}

    NodePtr ParseAll() {
        if (src_.size() > kMaxSource) return Fail("the expression is longer than 4096 characters");
        NodePtr n = ParseAdditive(0);
        if (!n) return nullptr;
        SkipBlanks();
        if (pos_ < src_.size()) return Fail("unexpected \"" + src_.substr(pos_, 10) + "\"");
        return n;
    }

private:
    NodePtr Fail(const std::string& why) {
        if (error_ != nullptr && !failed_) *error_ = why;
        failed_ = true;
        return nullptr;
    }
    void SkipBlanks() {
        while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t')) ++pos_;
    }
    bool Accept(char c) {
        SkipBlanks();
        if (pos_ < src_.size() && src_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    NodePtr Check(NodePtr n) {
        if (n && n->depth > kMaxDepth) return Fail("the expression is nested too deeply");
        if (n && n->width > kMaxWidth) return Fail("the expression's value is too long");
        return n;
    }

    NodePtr ParseAdditive(int depth) {
        if (depth > kMaxDepth) return Fail("the expression is nested too deeply");
        NodePtr lhs = ParsePrimary(depth + 1);
        while (lhs && Accept('+')) {
            NodePtr rhs = ParsePrimary(depth + 1);
            if (!rhs) return nullptr;
            if (lhs->type != 'C' || rhs->type != 'C') return Fail("operator + needs two character values");
            lhs = Check(std::make_unique<ConcatNode>(std::move(lhs), std::move(rhs)));
        }
        return lhs;
    }

    NodePtr ParsePrimary(int depth) {
        if (depth > kMaxDepth) return Fail("the expression is nested too deeply");
        SkipBlanks();
        if (pos_ >= src_.size()) return Fail("the expression ends too early");
        char c = src_[pos_];
        if (c == '(') {
            ++pos_;
            NodePtr n = ParseAdditive(depth + 1);
            if (n && !Accept(')')) return Fail("a closing parenthesis is missing");
            return n;
        }
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t end = src_.find(close, pos_ + 1);
            if (end == std::string::npos) return Fail("a text literal is not closed");
            std::string text = src_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return std::make_unique<LiteralNode>(std::move(text));
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < src_.size() &&
                   (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
                ++pos_;
            std::string name = src_.substr(start, pos_ - start);
            for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (Accept('(')) return ParseCall(name, depth);
            const FieldDesc* f = resolve_ ? resolve_(name) : nullptr;
            if (f == nullptr) return Fail("unknown field " + name);
            if (f->type != 'C') return Fail("field " + name + " of type " + f->type + " is not supported");
            return std::make_unique<FieldNode>(*f);
        }
        return Fail(std::string("unexpected \"") + c + "\"");
    }

    NodePtr ParseCall(const std::string& name, int depth) {
        if (name != "UPPER") return Fail("unknown function " + name + "()");
        NodePtr arg = ParseAdditive(depth + 1);
        if (!arg) return nullptr;
        if (!Accept(')')) return Fail("a closing parenthesis is missing after " + name + "()");
        if (arg->type != 'C') return Fail(name + "() needs a character value");
        return Check(std::make_unique<UpperNode>(std::move(arg)));
    }

    const std::string& src_;
    const FieldResolver& resolve_;
    std::string* error_;
    size_t pos_ = 0;
    bool failed_ = false;
};

class CompiledExpr : public KeyExpr {
public:
    explicit CompiledExpr(NodePtr root) : root_(std::move(root)) {}
    char ResultType() const override { return root_->type; }
    int KeyLength() const override { return root_->width; }
    bool Nullable() const override { return root_->nullable; }

    bool EvalKey(const RecordView& record, uint8_t* out, bool* isNull) const override {
        Value v;
        EvalContext ctx{record};
        if (!root_->Eval(ctx, v)) return false;
        size_t w = static_cast<size_t>(root_->width);
        if (isNull != nullptr) *isNull = v.isNull;
        if (v.isNull) {
            std::memset(out, 0, w);
            return true;
        }
        size_t n = std::min(w, v.str.size());
        std::memcpy(out, v.str.data(), n);
        std::memset(out + n, ' ', w - n);
        return true;
    }

    bool EvalLogical(const RecordView&, bool*) const override { return false; }

private:
    NodePtr root_;
};

} // namespace

std::unique_ptr<KeyExpr> KeyExpr::Compile(const std::string& source, const FieldResolver& resolve,
                                          std::string* error) {
    Parser parser(source, resolve, error);
    NodePtr root = parser.ParseAll();
    if (!root) return nullptr;
    return std::make_unique<CompiledExpr>(std::move(root));
}

void EncodeNumericKey(double value, uint8_t out[8]) {
    if (value == 0) value = 0; // -0 keys as +0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
    for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<uint8_t>(bits);
}

double DecodeNumericKey(const uint8_t in[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void EncodeIntegerKey(int32_t value, uint8_t out[4]) {
    uint32_t u = static_cast<uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i, u >>= 8) out[i] = static_cast<uint8_t>(u);
}

int32_t DecodeIntegerKey(const uint8_t in[4]) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 8) | in[i];
    return static_cast<int32_t>(u ^ 0x80000000u);
}

void EncodeDateKey(const char yyyymmdd[8], uint8_t out[8]) {
    EncodeNumericKey(static_cast<double>(DateTextToJulian(yyyymmdd)), out);
}

} // namespace cbase
