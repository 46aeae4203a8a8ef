// Fuzz target: compiling and evaluating key and FOR expressions.
//
// Input: the expression text up to the first newline, then the bytes of one record of a fixed
// table that has a field of every type an expression can use. The target checks what every
// caller relies on: a refusal always says why, a key has the length and type the expression
// promised, a NULL key is all zeros and comes only from a nullable expression, evaluation is
// repeatable, and a FOR clause agrees with its own logical key.
#include "cbase/expr.h"
#include "tests/support/expr_fields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A table with a field of every type an expression can use, some of them nullable.
cbtest::FieldLayout MakeTable() {
    cbtest::FieldLayout t;
    t.Add("NAME", 'C', 10).Add("CODE", 'C', 3, true).Add("CITY", 'V', 15, true).Add("AMOUNT", 'N', 10);
    t.Add("RATE", 'F', 8).Add("WEIGHT", 'B', 8).Add("PRICE", 'Y', 8, true).Add("QTY", 'I', 4, true);
    t.Add("BORN", 'D', 8, true).Add("STAMP", 'T', 8).Add("FLAG", 'L', 1).Add("NOTES", 'M', 4);
    t.Close();
    return t;
}

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Evaluates once into an exactly sized buffer, so any write past the key is caught.
bool Eval(const cbase::KeyExpr& e, const cbase::RecordView& view, std::vector<uint8_t>* key, bool* isNull) {
    key->assign(static_cast<size_t>(e.KeyLength()), 0xA5);
    uint8_t dummy = 0;
    return e.EvalKey(view, key->empty() ? &dummy : key->data(), isNull);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const cbtest::FieldLayout table = MakeTable();
    // A database container's long name, mapped as the engine's resolver does.
    static const cbase::FieldResolver resolve = table.Resolver({{"CONTACT_TYPE_ID", "QTY"}});
    const char* text = reinterpret_cast<const char*>(data);
    const void* nl = size > 0 ? std::memchr(data, '\n', size) : nullptr;
    size_t exprLen = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - data) : size;
    std::string source(text, exprLen);
    size_t restLen = nl ? size - exprLen - 1 : 0;

    std::string error;
    auto e = cbase::KeyExpr::Compile(source, resolve, &error);
    if (!e) {
        Require(!error.empty());
        return 0;
    }
    char type = e->ResultType();
    int len = e->KeyLength();
    Require(std::strchr("CNIDTL", type) != nullptr && type != '\0');
    Require(type == 'C' ? (len >= 0 && len <= 65535) : len == (type == 'I' ? 4 : type == 'L' ? 1 : 8));

    // The record: the input's bytes, blank-filled to the table's record length; and the same
    // bytes as a buffer that may be too short, which must fail cleanly rather than be overread.
    std::vector<uint8_t> full(table.RecordLength(), ' ');
    if (restLen > 0) std::memcpy(full.data(), data + exprLen + 1, std::min<size_t>(restLen, full.size()));
    std::vector<uint8_t> partial(data + size - restLen, data + size);

    for (const std::vector<uint8_t>* rec : {&full, &partial}) {
        cbase::RecordView view = table.View(*rec);
        std::vector<uint8_t> key, again;
        bool isNull = false, isNull2 = false;
        bool ok = Eval(*e, view, &key, &isNull);
        Require(ok == Eval(*e, view, &again, &isNull2));
        if (!ok) continue;
        Require(key == again && isNull == isNull2);
        if (isNull) {
            Require(e->Nullable());
            for (uint8_t b : key) Require(b == 0);
        }
        bool result = false;
        bool logical = e->EvalLogical(view, &result);
        Require(logical == (type == 'L'));
        if (logical && !isNull) Require(key[0] == (result ? 'T' : 'F'));
    }
    return 0;
}
