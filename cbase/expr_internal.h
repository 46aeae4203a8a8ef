// The expression compiler's internals, shared by its lexer (expr_lex.cpp), parser
// (expr_parse.cpp), evaluation (expr_eval.cpp) and built-in functions (expr_funcs.cpp). Not part
// of any contract: the engine sees only KeyExpr (expr.h).
//
// A compiled expression is a tree of typed nodes. Every node knows its result type statically
// (fields are typed by the table header), so type errors are found when the tag is opened,
// never while a record is being indexed. A character node also knows its static width: the key
// length of a character tag is the width of its expression, and a shorter value (TRIM() and the
// like) is padded with blanks to it.
#ifndef CBASE_EXPR_INTERNAL_H
#define CBASE_EXPR_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cbase/expr.h"

namespace cbase {
namespace expri {

// Bounds that keep any input text harmless. Longer sources, deeper nesting, taller trees and
// wider character values are refused when compiling, so evaluation is bounded too.
constexpr size_t kMaxSource = 4096;
constexpr int kMaxNesting = 64;   // parentheses, calls and prefix operators inside each other
constexpr int kMaxHeight = 256;   // height of the tree (long chains of a+b+c... included)
constexpr int kMaxWidth = 65535;  // static width of any character value
constexpr int kMaxStrWidth = 255; // STR(), PADL(), PADR() lengths

// ---- Values ----

// 'C' text, 'N' number, 'I' integer, 'D' date and 'T' datetime (num: Julian day, with the time
// as a fraction of a day for 'T'; 0 is the empty date), 'L' logical.
struct Value {
    char type = 'C';
    bool isNull = false;
    bool b = false;
    double num = 0;
    std::string str;
};

inline bool IsNumeric(char t) { return t == 'N' || t == 'I'; }
inline bool IsDateLike(char t) { return t == 'D' || t == 'T'; }

struct EvalContext {
    const RecordView& record;
};

// v truncated toward zero and held within [lo, hi]; NaN gives lo.
int ClampToInt(double v, int lo, int hi);
// Reads a number the way VAL() does: leading blanks, a sign, digits with one decimal point and an
// optional exponent; reading stops at the first character that does not fit. No digits: 0.
double ParseNumber(const char* p, size_t n);

// ---- Nodes ----

class Node {
public:
    virtual ~Node() = default;
    // Evaluates into out (whose type is set to the node's type). false: the record makes the
    // expression fail (a field outside the record buffer, a division by zero).
    virtual bool Eval(const EvalContext& ctx, Value& out) const = 0;
    // Only constant nodes are folded when compiling; fields and DELETED() are not.
    virtual bool IsConstant() const { return false; }

    char type = 'C';
    int width = 0;            // static width of a character result
    bool nullable = false;    // the value can be NULL
    bool recordBound = false; // depends on the record (not foldable)
    int height = 1;
};

using NodePtr = std::unique_ptr<Node>;

class ConstNode : public Node {
public:
    explicit ConstNode(Value v) : value_(std::move(v)) {
        type = value_.type;
        width = static_cast<int>(value_.str.size());
        nullable = value_.isNull;
    }
    bool Eval(const EvalContext&, Value& out) const override {
        out = value_;
        return true;
    }
    bool IsConstant() const override { return true; }
    const Value& value() const { return value_; }

private:
    Value value_;
};

// The operators: arithmetic first, then the comparisons (evaluation tells them apart by order).
enum class Op {
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Neg,
    Eq,
    Exact,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Contains,
    And,
    Or,
    Not,
};

// The nodes of fields and operators; the parser sets their type and width.
NodePtr MakeFieldNode(const FieldDesc& f, char valueType);
NodePtr MakeUnaryNode(Op op, NodePtr a);
NodePtr MakeBinaryNode(Op op, NodePtr a, NodePtr b);

// The compiled expression around a finished tree.
std::unique_ptr<KeyExpr> MakeCompiledExpr(NodePtr root);

// ---- Built-in functions ----

class CallNode;

// Where a call's result can be NULL: when any argument can, never (the trimming functions give
// an empty text for a NULL, so a tag on ALLTRIM(field) has no NULL indicator, as FoxPro's own
// tags show; EMPTY() and ISNULL() answer for a NULL), or only when all arguments can (NVL()).
enum class NullRule { Any, Never, All };

// Checks a call's constant arguments and gives the static width of its character result (and,
// for IIF() and NVL(), the result type). fname is the function's name as messages give it.
// Returns the reason when the call cannot be compiled, an empty text when it can.
using ShapeFn = std::string (*)(const std::string& fname, const std::vector<NodePtr>& args, int* width,
                                char* result);
// Evaluates a call whose arguments are evaluated: the first into out, the second and third into
// a1 and a2. out's type and the cut to the static width are set afterwards.
using EvalFn = bool (*)(const CallNode& call, Value& out, const Value& a1, const Value& a2);
// Evaluates a call that evaluates its own arguments (or has none).
using LazyFn = bool (*)(const CallNode& call, const EvalContext& ctx, Value& out);

// One built-in function. Argument types: 'C' character, 'N' numeric, 'D' date or datetime, 'L'
// logical, '*' any, one letter per argument up to maxArgs; the result type '*' is decided by
// the shape from the arguments. Exactly one of eval and lazy is set.
struct Builtin {
    const char* name;
    int minArgs, maxArgs;
    const char* args;
    char result;
    NullRule nulls;
    bool recordBound; // depends on the record even without arguments (DELETED())
    ShapeFn shape;    // nullptr: no character result
    EvalFn eval;
    LazyFn lazy;
};

// An exact name, or a shortening of four letters or more, as xBase allows; nullptr when none.
const Builtin* FindBuiltin(const std::string& upperName);

class CallNode : public Node {
public:
    CallNode(const Builtin& fn, std::vector<NodePtr> args) : fn_(fn), args_(std::move(args)) {}
    bool Eval(const EvalContext& ctx, Value& out) const override;
    const Builtin& builtin() const { return fn_; }
    const std::vector<NodePtr>& args() const { return args_; }

private:
    const Builtin& fn_;
    std::vector<NodePtr> args_;
};

// ---- Tokens ----

enum class Tok {
    End,
    Number,
    Text,
    Date,
    Name,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Caret,
    Eq,
    Exact,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Dollar,
    And,
    Or,
    Not,
    True,
    False,
    Bad,
};

struct Token {
    Tok kind = Tok::End;
    std::string text; // Number: its digits; Text: contents; Name: upper case; Date: YYYYMMDD[ HHMMSS]
    size_t pos = 0;
};

// Splits an expression's text into tokens; a token it cannot read comes back as Tok::Bad with
// the reason (or the offending character) as its text.
class Lexer {
public:
    explicit Lexer(const std::string& src) : src_(src) {}
    Token Next();

private:
    Token LexNumber();
    size_t DotWordLength(size_t p) const;
    bool IsDotWord(size_t p) const { return DotWordLength(p) != 0; }
    Token LexDotWord();
    Token LexDate();

    const std::string& src_;
    size_t pos_ = 0;
};

} // namespace expri
} // namespace cbase

#endif
