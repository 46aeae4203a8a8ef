// The expression parser: recursive descent over the lexer's tokens into a tree of typed
// nodes, with every type checked and every constant subtree folded as it is built.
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
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "cbase/expr_internal.h"
#include "cbase/keys.h"

namespace cbase {
namespace expri {
namespace {

// Compiles a source text into a typed tree, or into one error message. Compile() at the end builds
// a Parser for a single ParseAll() call, which descends from ParseOr() to ParsePrimary() with one
// token of lookahead in tok_. A method returns the finished subtree, or nullptr once Fail() has
// noted the reason, and callers only pass that nullptr on. Operator, field and call nodes go
// through Finish(), which applies the size bounds and replaces record-independent subtrees by
// their value. Recursion is held in check by nesting_, which the Nesting guards count up and down.
class Parser {
public:
    // The source and the resolver are kept by reference, so both must outlive the parser; error
    // may be nullptr when no message is wanted.
    Parser(const std::string& src, const FieldResolver& resolve, std::string* error)
        : src_(src), lexer_(src), resolve_(resolve), error_(error) {}

    NodePtr ParseAll() {
        // The message spells out the value of kMaxSource, so the two have to change together.
        if (src_.size() > kMaxSource) return Fail("the expression is longer than 4096 characters");
        Advance();
        NodePtr n = ParseOr();
        if (!n) return nullptr;
        // ParseOr() stops at the first token that cannot continue the expression. Without this
        // test, A B would compile as plain A.
        if (tok_.kind != Tok::End) return Fail("unexpected " + Describe(tok_));
        return n;
    }

private:
    // Counts a level for as long as its scope lives, so early returns give the level back too.
    struct Nesting {
        explicit Nesting(int& n) : n_(n) { ++n_; }
        ~Nesting() { --n_; }
        int& n_;
    };

    // Keeps the first reason only, as that is the one nearest the trouble. It returns nullptr so
    // that callers can fail in one statement, whatever the kind of node they were building.
    NodePtr Fail(const std::string& why) {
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
        // A Bad token's text is either a whole reason or one or two raw characters. Its length
        // tells them apart, so a reason must be longer than two characters; raw ones are shown as
        // a piece of the source instead.
        if (t.kind == Tok::Bad && t.text.size() > 2) return t.text;
        return "\"" + src_.substr(t.pos, std::min<size_t>(12, src_.size() - t.pos)) + "\"";
    }
    // Asked after the guard has counted the current level. A parenthesis costs two levels, its own
    // and that of the ParseOr() inside: with the outermost ParseOr() at 1, 31 nested pairs reach
    // 63 and pass, while the 32nd reaches 65 and is refused.
    bool TooDeep() { return nesting_ > kMaxNesting; }

    // Finishes a node: height and width bounds, and folding of constant subtrees.
    NodePtr Finish(NodePtr n, std::initializer_list<const Node*> kids) {
        for (const Node* k : kids) {
            n->height = std::max(n->height, k->height + 1);
            n->nullable = n->nullable || k->nullable;
            n->recordBound = n->recordBound || k->recordBound;
        }
        if (n->height > kMaxHeight) return Fail("the expression is nested too deeply");
        if (n->width > kMaxWidth) return Fail("the expression's value is too long");
        // Nothing below reads the record, so an empty one will do for the evaluation. If that
        // fails, as for 1/0, the node stays in the tree and the failure shows when the expression
        // is evaluated, not as a compile error.
        if (!n->recordBound) {
            Value v;
            RecordView none;
            EvalContext ctx{none};
            if (n->Eval(ctx, v)) {
                v.type = n->type;
                int w = n->width;
                // The constant starts again at height 1 and takes its nullable flag from the
                // actual value, so a long chain such as 1+1+1 does not pile up height.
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
        case 'N':
        case 'I': return "numeric";
        case 'D': return "date";
        case 'T': return "datetime";
        case 'L': return "logical";
        default: return "unknown";
        }
    }

    NodePtr ParseOr() {
        // Parentheses and call arguments both come back through here, which makes this the place
        // where recursion has to be counted.
        Nesting guard(nesting_);
        if (TooDeep()) return Fail("the expression is nested too deeply");
        NodePtr lhs = ParseAnd();
        while (lhs && tok_.kind == Tok::Or) {
            Advance();
            // Chains group to the left: A .OR. B .OR. C becomes (A .OR. B) .OR. C, one level of
            // height per operator. A failed right side arrives in Logical() as nullptr and ends
            // the loop.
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
        // Only b can be nullptr, with its reason already noted; the calling loops have tested a.
        if (!b) return nullptr;
        if (a->type != 'L' || b->type != 'L')
            return Fail(std::string(op == Op::And ? ".AND." : ".OR.") + " needs logical values");
        const Node *ka = a.get(), *kb = b.get();
        auto n = MakeBinaryNode(op, std::move(a), std::move(b));
        n->type = 'L';
        return Finish(std::move(n), {ka, kb});
    }

    NodePtr ParseNot() {
        // Stands above the comparisons, so .NOT. A = B negates the whole comparison. For the same
        // reason A = .NOT. B is refused: the right side of a comparison starts at ParseAdditive(),
        // which does not know .NOT. without parentheses.
        if (tok_.kind != Tok::Not) return ParseCompare();
        Nesting guard(nesting_);
        if (TooDeep()) return Fail("the expression is nested too deeply");
        Advance();
        NodePtr a = ParseNot();
        if (!a) return nullptr;
        if (a->type != 'L') return Fail(".NOT. needs a logical value");
        const Node* kid = a.get();
        auto n = MakeUnaryNode(Op::Not, std::move(a));
        n->type = 'L';
        return Finish(std::move(n), {kid});
    }

    NodePtr ParseCompare() {
        NodePtr lhs = ParseAdditive();
        // Comparisons chain to the left, and each result is logical. So A = B = .T. compiles,
        // while 1 < 2 < 3 is refused because it would compare a logical with a number.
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
            // Copied now because Advance() overwrites tok_, and the message below still needs the
            // operator as it was written.
            std::string opText = tok_.text;
            Advance();
            NodePtr rhs = ParseAdditive();
            if (!rhs) return nullptr;
            char a = lhs->type, b = rhs->type;
            // Numbers and integers mix, and so do dates and datetimes, as both are held as Julian
            // days. Logical values have no order, so they allow only the tests for equality.
            bool ok = (a == 'C' && b == 'C') || (IsNumeric(a) && IsNumeric(b)) ||
                      (IsDateLike(a) && IsDateLike(b)) ||
                      (a == 'L' && b == 'L' && (op == Op::Eq || op == Op::Exact || op == Op::Ne));
            // Replaces the result above for $, which would otherwise let two numbers or two dates
            // through.
            if (op == Op::Contains) ok = a == 'C' && b == 'C';
            if (!ok)
                return Fail("operator " + opText + " cannot compare " + TypeName(a) + " with " + TypeName(b) +
                            " values");
            const Node *ka = lhs.get(), *kb = rhs.get();
            auto n = MakeBinaryNode(op, std::move(lhs), std::move(rhs));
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
            // t is the result type, and 0 means that no rule fits. A date plus or minus a number
            // keeps the date's type, a number may come first only with +, and two dates of the
            // same type subtract to a number. A date minus a datetime is refused.
            char a = lhs->type, b = rhs->type, t = 0;
            if (a == 'C' && b == 'C')
                t = 'C';
            else if (IsNumeric(a) && IsNumeric(b))
                t = 'N';
            else if (IsDateLike(a) && IsNumeric(b))
                t = a;
            else if (op == Op::Add && IsNumeric(a) && IsDateLike(b))
                t = b;
            else if (op == Op::Sub && IsDateLike(a) && a == b)
                t = 'N';
            if (t == 0)
                return Fail(std::string("operator ") + (op == Op::Add ? "+" : "-") + " cannot combine " +
                            TypeName(a) + " and " + TypeName(b) + " values");
            const Node *ka = lhs.get(), *kb = rhs.get();
            auto n = MakeBinaryNode(op, std::move(lhs), std::move(rhs));
            n->type = t;
            // Both + and - on texts reserve the full width of both sides, so widths 10 and 5 give
            // 15. Each side is at most kMaxWidth already, so the sum cannot overflow an int before
            // Finish() tests it.
            if (t == 'C') n->width = ka->width + kb->width;
            lhs = Finish(std::move(n), {ka, kb});
        }
        return lhs;
    }

    NodePtr Arithmetic(Op op, NodePtr a, NodePtr b, const char* opText) {
        if (!b) return nullptr;
        if (!IsNumeric(a->type) || !IsNumeric(b->type))
            return Fail(std::string("operator ") + opText + " needs numeric values");
        const Node *ka = a.get(), *kb = b.get();
        auto n = MakeBinaryNode(op, std::move(a), std::move(b));
        // The result is 'N' even for two integers, so 'I' survives only on a bare field or where a
        // function passes it on.
        n->type = 'N';
        return Finish(std::move(n), {ka, kb});
    }

    NodePtr ParseTerm() {
        NodePtr lhs = ParseUnary();
        while (lhs && (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent)) {
            Tok k = tok_.kind;
            Advance();
            Op op = k == Tok::Star ? Op::Mul : k == Tok::Slash ? Op::Div : Op::Mod;
            lhs = Arithmetic(op, std::move(lhs), ParseUnary(),
                             k == Tok::Star    ? "*"
                             : k == Tok::Slash ? "/"
                                               : "%");
        }
        return lhs;
    }

    NodePtr ParseUnary() {
        // The sign is looser than the power: -2^2 is read as -(2^2), because the operand after the
        // minus goes on to ParsePower(), which takes 2^2 whole.
        if (tok_.kind != Tok::Minus && tok_.kind != Tok::Plus) return ParsePower();
        Nesting guard(nesting_);
        if (TooDeep()) return Fail("the expression is nested too deeply");
        bool neg = tok_.kind == Tok::Minus;
        Advance();
        NodePtr a = ParseUnary();
        if (!a) return nullptr;
        if (!IsNumeric(a->type)) return Fail("a sign needs a numeric value");
        // A plus leaves no node behind; its operand has only been checked for its type.
        if (!neg) return a;
        const Node* kid = a.get();
        auto n = MakeUnaryNode(Op::Neg, std::move(a));
        n->type = 'N';
        return Finish(std::move(n), {kid});
    }

    NodePtr ParsePower() {
        NodePtr base = ParsePrimary();
        if (base && tok_.kind == Tok::Caret) {
            Nesting guard(nesting_);
            if (TooDeep()) return Fail("the expression is nested too deeply");
            Advance();
            // Reading the exponent with ParseUnary() allows 2^-1 and makes powers group to the
            // right: 2^3^2 is 2^(3^2). Such a chain recurses instead of looping, hence the guard
            // above.
            return Arithmetic(Op::Pow, std::move(base), ParseUnary(), "^");
        }
        return base;
    }

    NodePtr ParsePrimary() {
        switch (tok_.kind) {
        case Tok::Number:
        case Tok::Text:
        case Tok::True:
        case Tok::False:
        case Tok::Date: return ParseLiteral();
        case Tok::LParen: {
            Nesting guard(nesting_);
            if (TooDeep()) return Fail("the expression is nested too deeply");
            Advance();
            NodePtr n = ParseOr();
            if (!n) return nullptr;
            if (!Accept(Tok::RParen)) return Fail("a closing parenthesis is missing");
            // Parentheses add no node of their own; they only steer the grouping and cost nesting
            // levels.
            return n;
        }
        case Tok::Name: return ParseName();
        case Tok::Bad: return Fail(tok_.text.size() > 2 ? tok_.text : "unexpected " + Describe(tok_));
        case Tok::End: return Fail("the expression ends too early");
        default: return Fail("unexpected " + Describe(tok_));
        }
    }

    // A number, a text, a logical, or a date or datetime (Julian days, the time as a fraction).
    NodePtr ParseLiteral() {
        Token t = tok_;
        Advance();
        Value v;
        switch (t.kind) {
        case Tok::Number:
            v.type = 'N';
            v.num = ParseNumber(t.text.data(), t.text.size());
            break;
        case Tok::Text:
            if (t.text.size() > size_t(kMaxWidth)) return Fail("a text literal is too long");
            v.type = 'C';
            v.str = t.text;
            break;
        case Tok::True:
        case Tok::False:
            v.type = 'L';
            v.b = t.kind == Tok::True;
            break;
        default: // Tok::Date: YYYYMMDD[HHMMSS], empty for the empty date
            // The lexer's digits decide the type by their number. Empty text becomes a 'D' whose
            // num stays 0, the empty date.
            v.type = t.text.size() > 8 ? 'T' : 'D';
            if (!t.text.empty()) {
                v.num = DateTextToJulian(t.text.c_str());
                if (v.type == 'T') {
                    int hh = std::atoi(t.text.substr(8, 2).c_str()),
                        mi = std::atoi(t.text.substr(10, 2).c_str()),
                        ss = std::atoi(t.text.substr(12, 2).c_str());
                    // Dividing by 86400.0 keeps the fraction, which integer division would drop:
                    // 18:00:00 is 64800 seconds and adds 0.75 of a day.
                    v.num += (hh * 3600 + mi * 60 + ss) / 86400.0;
                }
            }
            break;
        }
        return std::make_unique<ConstNode>(std::move(v));
    }

    // A field, or a call when a parenthesis follows the name.
    NodePtr ParseName() {
        std::string name = tok_.text;
        Advance();
        // Only the parenthesis tells a call from a field, so a field may share its name with a
        // function.
        if (tok_.kind == Tok::LParen) {
            Nesting guard(nesting_);
            if (TooDeep()) return Fail("the expression is nested too deeply");
            Advance();
            return ParseCall(name);
        }
        // The lexer's two-character arrow token is caught here for the sake of a clearer message
        // than "unexpected".
        if (tok_.kind == Tok::Bad && tok_.text == "->")
            return Fail(name + "-> names another table; only this table's fields can be used");
        return FieldRef(name);
    }

    NodePtr FieldRef(const std::string& name) {
        // The name arrives in upper case from the lexer, so the resolver has to match it that way.
        // An empty resolver makes each field unknown.
        const FieldDesc* f = resolve_ ? resolve_(name) : nullptr;
        if (f == nullptr) return Fail("unknown field " + name);
        char vt = 0;
        // The smallest field length the type can be read from, raised below for the fixed-size
        // types. It also refuses a field of length 0, and a short one is reported here instead of
        // at each record.
        uint16_t need = 1;
        switch (f->type) {
        case 'C':
        case 'V':
        case 'Q': vt = 'C'; break;
        case 'N':
        case 'F': vt = 'N'; break;
        case 'B':
        case 'Y': vt = 'N', need = 8; break;
        case 'I': vt = 'I', need = 4; break;
        case 'D': vt = 'D', need = 8; break;
        case 'T': vt = 'T', need = 8; break;
        case 'L': vt = 'L'; break;
        default:
            return Fail("field " + name + " of type " + std::string(1, f->type) +
                        " cannot be used in an expression");
        }
        if (f->len < need) return Fail("field " + name + " is too short for its type");
        // With no kids, Finish() adds no flags. The field node must therefore arrive with
        // recordBound already set, or it would be evaluated against the empty record and could be
        // folded.
        return Finish(MakeFieldNode(*f, vt), {});
    }

    NodePtr ParseCall(const std::string& name) {
        const Builtin* fn = FindBuiltin(name);
        if (fn == nullptr) return Fail("unknown function " + name + "()");
        std::vector<NodePtr> args;
        if (!ParseArgs(*fn, &args)) return nullptr;
        // Messages use the name from the function table, so a shortened call is reported under its
        // full name.
        std::string fname = std::string(fn->name) + "()";
        std::string why = CheckArgs(*fn, fname, args);
        int width = 0;
        char result = fn->result;
        // The shape runs only after CheckArgs() has passed, so it can rely on the count and types
        // of the arguments. It may also replace result, which is how a '*' in the table becomes a
        // real type.
        if (why.empty() && fn->shape != nullptr) why = fn->shape(fname, args, &width, &result);
        if (!why.empty()) return Fail(why);
        return MakeCall(*fn, std::move(args), width, result);
    }

    // The arguments up to the closing parenthesis (the opening one is read).
    bool ParseArgs(const Builtin& fn, std::vector<NodePtr>* args) {
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                // An argument is required after a comma, so F(A,) fails on the parenthesis, while
                // F() skips the loop and gives an empty list.
                NodePtr a = ParseOr();
                if (!a) return false;
                args->push_back(std::move(a));
                // Three is the most an EvalFn can take (out, a1 and a2). Stopping here keeps an
                // overlong list from being parsed to its end; the function's own limits are
                // checked later in CheckArgs().
                if (args->size() > 3) {
                    Fail(std::string(fn.name) + "() is given too many values");
                    return false;
                }
                if (!Accept(Tok::Comma)) break;
            }
        }
        if (Accept(Tok::RParen)) return true;
        Fail("a closing parenthesis is missing after " + std::string(fn.name) + "(");
        return false;
    }

    // The count and the types of the arguments against the function's description.
    static std::string CheckArgs(const Builtin& fn, const std::string& fname,
                                 const std::vector<NodePtr>& args) {
        int argc = static_cast<int>(args.size());
        // Must precede the loop: fn.args holds one letter per argument up to maxArgs, and a longer
        // list would index past them.
        if (argc < fn.minArgs || argc > fn.maxArgs)
            return fname + " is given " + std::to_string(argc) + " values";
        for (int i = 0; i < argc; ++i) {
            char want = fn.args[i], got = args[i]->type;
            bool ok = want == '*' || (want == 'C' && got == 'C') || (want == 'N' && IsNumeric(got)) ||
                      (want == 'D' && IsDateLike(got)) || (want == 'L' && got == 'L');
            if (!ok)
                return fname + " needs a " + TypeName(want) + " value as argument " + std::to_string(i + 1) +
                       ", not a " + TypeName(got) + " one";
        }
        return "";
    }

    // The call's node: NULL as the function's rule says, bound to the record when an argument
    // or the function itself is.
    NodePtr MakeCall(const Builtin& fn, std::vector<NodePtr> args, int width, char result) {
        // The flags are gathered here, before args is moved away. allNull starts out false for an
        // empty list, so a call without arguments does not count as nullable under NullRule::All.
        bool anyNull = false, allNull = !args.empty(), bound = fn.recordBound;
        int height = 1;
        for (const NodePtr& k : args) {
            anyNull = anyNull || k->nullable;
            allNull = allNull && k->nullable;
            bound = bound || k->recordBound;
            height = std::max(height, k->height + 1);
        }
        auto n = std::make_unique<CallNode>(fn, std::move(args));
        n->type = result;
        n->width = result == 'C' ? width : 0;
        n->height = height;
        n->recordBound = bound;
        // Never gives false, and All needs every argument to be nullable: NVL() of a nullable
        // field and a constant is not nullable.
        n->nullable = fn.nulls == NullRule::Any ? anyNull : fn.nulls == NullRule::All && allNull;
        // The kids are left out on purpose: Finish() would merge in their nullable flags and so
        // undo NullRule::Never and NullRule::All. Height and recordBound were worked out above
        // instead.
        return Finish(std::move(n), {});
    }

    const std::string& src_;
    Lexer lexer_;
    const FieldResolver& resolve_;
    std::string* error_;
    // The one token of lookahead, not yet consumed. Advance() replaces it, so text needed later
    // has to be copied first.
    Token tok_;
    int nesting_ = 0;
    bool failed_ = false;
};

} // namespace
} // namespace expri

// On failure the result is nullptr and error, if given, holds the first reason; on success error
// is left as it was. The parser ends with this call, and only the tree lives on in the KeyExpr.
std::unique_ptr<KeyExpr> KeyExpr::Compile(const std::string& source, const FieldResolver& resolve,
                                          std::string* error) {
    expri::Parser parser(source, resolve, error);
    expri::NodePtr root = parser.ParseAll();
    if (!root) return nullptr;
    return expri::MakeCompiledExpr(std::move(root));
}

} // namespace cbase
