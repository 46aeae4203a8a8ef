// The C API: handles, the context's sticky error, and the guard that keeps every exception on
// this side of the boundary.
#include "cbase/cbase.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cbase/bytes.h"
#include "cbase/file.h"
#include "cbase/table.h"

using cbase::Fail;
using cbase::Status;
using cbase::Table;

struct FIELD4_st {
    DATA4* data;
    size_t index; // into the table's field list
};

struct TAG4_st {
    DATA4* data;
    cbase::CdxTag* tag;
};

struct DATA4_st {
    CODE4* c4 = nullptr;
    DATA4* next = nullptr;
    std::unique_ptr<Table> table;
    std::string text;              // field text on its way to the context's buffer (keeps its capacity)
    std::vector<FIELD4_st> fields; // the visible fields, in record order
    std::vector<std::unique_ptr<TAG4_st>> tags;
    std::string alias;
    std::string indexText; // d4index_problem's text
};

namespace {

const char kEmpty[] = "";

const cb_file_hooks* Hooks(CODE4* c4) { return c4->hooks ? c4->hooks : cb_file_platform_hooks(); }

// Records an error when none is recorded yet; returns its code either way. table: the alias of
// the table it concerns ("" when none).
int Record(CODE4* c4, const std::string& table, const Status& st, const char* op) {
    if (c4 && c4->errorCode == 0) {
        c4->errorCode = st.code;
        c4->errorCause = st.cause;
        c4->errorPart = st.part;
        std::snprintf(c4->errorText, sizeof c4->errorText, "%s: %s: %s", st.file.c_str(), op,
                      st.reason.c_str());
        std::snprintf(c4->errorTable, sizeof c4->errorTable, "%s", table.c_str());
    }
    return st.code;
}

std::string TableName(DATA4* d4) { return d4->table ? d4->table->dbf().Name() : d4->alias; }
const char* Name(DATA4* d4) { return d4->table ? d4->table->dbf().Name().c_str() : d4->alias.c_str(); }

// The status, naming file when it names none.
Status Named(Status st, const std::string& file) {
    if (st.file.empty()) st.file = file;
    return st;
}

// An error of one open table: a status that names no file names the table's.
int Record(DATA4* d4, const Status& st, const char* op) {
    return Record(d4->c4, d4->alias, Named(st, TableName(d4)), op);
}

// The alias a table opened from path has: its file name without the extension.
std::string AliasOf(const std::string& path) {
    std::string base = cbase::BaseName(path);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// Runs f, turning an escaping exception into an error that record records (its code and reason).
template <class F, class R> int Guarded(F f, R record) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return record(CB_E_MEMORY, "out of memory");
    } catch (...) {
        return record(CB_E_FAIL, "an internal error occurred");
    }
}

template <class F> int Guard(CODE4* c4, const std::string& table, const char* file, const char* op, F f) {
    return Guarded(f,
                   [&](int code, const char* why) { return Record(c4, table, Fail(code, file, why), op); });
}

// The same for an operation on an open table: the error names it. The context's lockWaitForever
// is read here, so a change to it counts from the next call on.
template <class F> int Guard(DATA4* d4, const char* op, F f) {
    if (d4->table) d4->table->SetLockWait(d4->c4->lockWaitForever != 0);
    return Guarded(f, [&](int code, const char* why) { return Record(d4, Fail(code, Name(d4), why), op); });
}

cbase::TableOptions Options(CODE4* c4) {
    cbase::TableOptions o;
    o.hooks = Hooks(c4);
    o.readOnly = c4->readOnly != 0;
    o.lockWait = c4->lockWaitForever != 0;
    o.fsync = c4->fsyncOnFlush != 0;
    o.ordered = c4->fsyncOnFlush >= CB_FSYNC_ORDERED;
    o.indexMode = c4->indexMode;
    return o;
}

std::string WithExtension(const char* path) {
    std::string p = path;
    size_t slash = p.find_last_of("/\\:");
    size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) p += ".DBF";
    return p;
}

DATA4* Adopt(CODE4* c4, std::unique_ptr<Table> table, const std::string& alias) {
    auto d4 = std::make_unique<DATA4>();
    d4->c4 = c4;
    d4->table = std::move(table);
    const auto& fields = d4->table->dbf().Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (!(d4->table->dbf().FieldFlags(i) & 0x01) && fields[i].type != '0')
            d4->fields.push_back({d4.get(), i});
    d4->alias = alias;
    DATA4* raw = d4.release();
    raw->next = c4->openTables;
    c4->openTables = raw;
    return raw;
}

// What d4open and d4create share: the refusals, the path's alias and name made once, the table
// made by make from the path with its extension, and its handle.
template <class Make> DATA4* MakeHandle(CODE4* c4, const char* path, const char* op, Make make) {
    if (c4 == nullptr || c4->errorCode != 0) return nullptr;
    if (path == nullptr || *path == '\0') {
        Record(c4, "", Fail(CB_E_PARAM, "", "no table name given"), op);
        return nullptr;
    }
    DATA4* out = nullptr;
    std::string shown = cbase::BaseName(path), alias = AliasOf(shown);
    Guard(c4, alias, shown.c_str(), op, [&] {
        std::string full = WithExtension(path);
        std::unique_ptr<Table> t;
        Status st = make(full, &t);
        if (!st.ok()) return Record(c4, alias, Named(st, cbase::BaseName(full)), op);
        out = Adopt(c4, std::move(t), alias);
        return 0;
    });
    return out;
}

TAG4* TagHandle(DATA4* d4, cbase::CdxTag* tag) {
    if (tag == nullptr) return nullptr;
    for (auto& t : d4->tags)
        if (t->tag == tag) return t.get();
    d4->tags.push_back(std::unique_ptr<TAG4_st>(new TAG4_st{d4, tag}));
    return d4->tags.back().get();
}

// The context's text buffer, grown to hold text and its terminator.
const char* ToTextBuf(DATA4* d4, const char* text, size_t len) {
    CODE4* c4 = d4->c4;
    if (c4->textBufSize < len + 1) {
        size_t want = len + 1 < 256 ? 256 : len + 1;
        char* p = static_cast<char*>(std::realloc(c4->textBuf, want));
        if (p == nullptr) {
            Record(d4, Fail(CB_E_MEMORY, Name(d4), "out of memory"), "text");
            return kEmpty;
        }
        c4->textBuf = p;
        c4->textBufSize = want;
    }
    std::memcpy(c4->textBuf, text, len);
    c4->textBuf[len] = '\0';
    return c4->textBuf;
}

const char* ToTextBuf(DATA4* d4, const std::string& text) { return ToTextBuf(d4, text.data(), text.size()); }

// The operations that refuse while the context holds an error.
bool Blocked(DATA4* d4) { return d4 == nullptr || d4->c4->errorCode != 0; }

// An operation without arguments that returns only its status. The unlocks run even while the
// context holds an error (evenBlocked), so that a caller can always let go of what it holds.
int Call(DATA4* d4, const char* op, Status (Table::*fn)(), bool evenBlocked = false) {
    if (evenBlocked ? d4 == nullptr : Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, op, [&] {
        Status st = (d4->table.get()->*fn)();
        return st.ok() ? 0 : Record(d4, st, op);
    });
}

int Position(DATA4* d4, const char* op, Status (Table::*fn)(int*)) {
    if (Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, op, [&] {
        int result = 0;
        Status st = (d4->table.get()->*fn)(&result);
        return st.ok() ? result : Record(d4, st, op);
    });
}

int SkipBy(DATA4* d4, long count, Status (Table::*fn)(long, int*)) {
    if (Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, "skip", [&] {
        int result = 0;
        Status st = (d4->table.get()->*fn)(count, &result);
        if (st.ok()) return result;
        Record(d4, st, "skip");
        // Skipping without a current record is refused like any other refusal.
        return st.code == CB_E_RECORD ? CB_E_FAIL : st.code;
    });
}

} // namespace

extern "C" {

int d4init(CODE4* c4) {
    if (c4 == nullptr) return CB_E_PARAM;
    std::memset(c4, 0, sizeof *c4);
    c4->lockWaitForever = 1;
    c4->fsyncOnFlush = 1;
    return CB_SUCCESS;
}

DATA4* d4open(CODE4* c4, const char* path) {
    return MakeHandle(c4, path, "open", [&](const std::string& full, std::unique_ptr<Table>* t) {
        return Table::Open(Options(c4), full, t);
    });
}

DATA4* d4create(CODE4* c4, const char* path, const FIELD4INFO* fields, int nFields, const TAG4INFO* tags,
                int nTags) {
    return MakeHandle(c4, path, "create", [&](const std::string& full, std::unique_ptr<Table>* t) {
        return Table::Create(Options(c4), full, fields, nFields, tags, nTags, t);
    });
}

int d4close(DATA4* d4) {
    if (d4 == nullptr) return CB_E_FAIL;
    CODE4* c4 = d4->c4;
    int rc = Guard(d4, "close", [&] {
        // A change made while an error is recorded is never written, not even here.
        Status st = d4->table->Close(c4->errorCode == 0);
        return st.ok() ? 0 : Record(d4, st, "close");
    });
    for (DATA4** p = &c4->openTables; *p; p = &(*p)->next)
        if (*p == d4) {
            *p = d4->next;
            break;
        }
    delete d4;
    if (c4->openTables == nullptr) {
        std::free(c4->textBuf);
        c4->textBuf = nullptr;
        c4->textBufSize = 0;
    }
    return rc;
}

int d4top(DATA4* d4) { return Position(d4, "top", &Table::Top); }
int d4bottom(DATA4* d4) { return Position(d4, "bottom", &Table::Bottom); }

int d4skip(DATA4* d4, long count) { return SkipBy(d4, count, &Table::Skip); }
int d4skip_cached(DATA4* d4, long count) { return SkipBy(d4, count, &Table::SkipCached); }

int d4go(DATA4* d4, long recno) {
    if (Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, "go", [&] {
        int result = 0;
        Status st = d4->table->Go(recno, &result);
        return st.ok() ? result : Record(d4, st, "go");
    });
}

int d4eof(DATA4* d4) {
    if (d4 == nullptr) return CB_E_FAIL;
    if (d4->c4->errorCode != 0) return -1;
    return d4->table->Eof() ? 1 : 0;
}

int d4seek(DATA4* d4, const char* key) {
    if (Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, "seek", [&] {
        int result = 0;
        Status st = d4->table->Seek(key, &result);
        return st.ok() ? result : Record(d4, st, "seek");
    });
}

TAG4* d4tag(DATA4* d4, const char* name) {
    if (d4 == nullptr) return nullptr;
    TAG4* out = nullptr;
    Guard(d4, "tag", [&] {
        std::string n = cbase::AsciiUpper(name ? name : "");
        if (n.size() > 10) n.resize(10);
        cbase::CdxTag* t = d4->table->cdx() ? d4->table->cdx()->FindTag(n) : nullptr;
        if (t == nullptr) return Record(d4, Fail(CB_E_TAG, Name(d4), "there is no tag named " + n), "tag");
        out = TagHandle(d4, t);
        return 0;
    });
    return out;
}

void d4tag_select(DATA4* d4, TAG4* tag) {
    if (d4 == nullptr) return;
    d4->table->Select(tag && tag->data == d4 ? tag->tag : nullptr);
}

TAG4* d4tag_selected(DATA4* d4) {
    if (d4 == nullptr) return nullptr;
    TAG4* out = nullptr;
    Guard(d4, "tag", [&] {
        out = TagHandle(d4, d4->table->Selected());
        return 0;
    });
    return out;
}

TAG4* d4tag_next(DATA4* d4, TAG4* tag) {
    if (d4 == nullptr || d4->table->cdx() == nullptr) return nullptr;
    TAG4* out = nullptr;
    Guard(d4, "tag", [&] {
        auto& tags = d4->table->cdx()->Tags();
        size_t i = 0;
        if (tag) {
            while (i < tags.size() && tags[i].get() != tag->tag) ++i;
            ++i;
        }
        out = i < tags.size() ? TagHandle(d4, tags[i].get()) : nullptr;
        return 0;
    });
    return out;
}

FIELD4* d4field(DATA4* d4, const char* name) {
    if (d4 == nullptr) return nullptr;
    FIELD4* out = nullptr;
    Guard(d4, "field", [&] {
        std::string n = name ? name : "";
        while (!n.empty() && n.back() == ' ') n.pop_back();
        n = cbase::AsciiUpper(n);
        for (FIELD4& f : d4->fields)
            if (d4->table->dbf().Fields()[f.index].name == n) {
                out = &f;
                return 0;
            }
        return Record(d4, Fail(CB_E_FIELD, Name(d4), "there is no field named " + n), "field");
    });
    return out;
}

FIELD4* d4field_j(DATA4* d4, int j) {
    if (d4 == nullptr || j < 1 || static_cast<size_t>(j) > d4->fields.size()) return nullptr;
    return &d4->fields[j - 1];
}

int d4num_fields(DATA4* d4) { return d4 ? static_cast<int>(d4->fields.size()) : CB_E_FAIL; }
long d4recno(DATA4* d4) { return d4 ? static_cast<long>(d4->table->Recno()) : CB_E_FAIL; }
long d4reccount(DATA4* d4) { return d4 ? static_cast<long>(d4->table->dbf().Count()) : CB_E_FAIL; }
int d4change_marks(DATA4* d4, unsigned long marks[CB_CHANGE_MARKS]) {
    if (d4 == nullptr || marks == nullptr) return CB_E_FAIL;
    if (Blocked(d4)) return CB_E_FAIL;
    uint32_t read[CB_CHANGE_MARKS];
    Status st = d4->table->ChangeMarks(read);
    if (!st.ok()) return Record(d4, st, "change marks");
    for (int i = 0; i < CB_CHANGE_MARKS; i++) marks[i] = read[i];
    return CB_SUCCESS;
}
const char* d4alias(DATA4* d4) { return d4 ? d4->alias.c_str() : kEmpty; }
int d4deleted(DATA4* d4) { return d4 && d4->table->Deleted() ? 1 : 0; }

// A change made while the context holds an error is never written, so it takes no record lock
// (which would keep other processes waiting until the table is closed).
void d4delete(DATA4* d4) {
    if (d4 == nullptr) return;
    Guard(d4, "delete", [&] {
        Status st = d4->table->Delete(!Blocked(d4));
        return st.ok() ? 0 : Record(d4, st, "delete");
    });
}

void d4blank(DATA4* d4) {
    if (d4 == nullptr) return;
    Guard(d4, "blank", [&] {
        Status st = d4->table->Blank(!Blocked(d4));
        return st.ok() ? 0 : Record(d4, st, "blank");
    });
}

int d4append_start(DATA4* d4, int useMemoEntries) {
    if (Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, "append", [&] {
        Status st = d4->table->AppendStart(useMemoEntries != 0);
        return st.ok() ? 0 : Record(d4, st, "append");
    });
}

int d4append(DATA4* d4) { return Call(d4, "append", &Table::Append); }

int d4lock_append(DATA4* d4) { return Call(d4, "append lock", &Table::LockAppend); }

int d4unlock_append(DATA4* d4) { return Call(d4, "append unlock", &Table::UnlockAppend, true); }

int d4lock_all(DATA4* d4) { return Call(d4, "table lock", &Table::LockAll); }

int d4unlock_all(DATA4* d4) { return Call(d4, "table unlock", &Table::UnlockAll, true); }

int d4flush(DATA4* d4) { return Call(d4, "flush", &Table::Flush); }

int d4tag_add(DATA4* d4, const TAG4INFO* tag) {
    if (Blocked(d4)) return CB_E_FAIL;
    if (tag == nullptr) return Record(d4, Fail(CB_E_PARAM, Name(d4), "no tag given"), "tag add");
    return Guard(d4, "tag add", [&] {
        Status st = d4->table->TagAdd(*tag);
        return st.ok() ? 0 : Record(d4, st, "tag add");
    });
}

int d4reindex(DATA4* d4) { return Call(d4, "reindex", &Table::Reindex); }

int d4index_replace(DATA4* d4, const TAG4INFO* tags, int nTags) {
    if (Blocked(d4)) return CB_E_FAIL;
    return Guard(d4, "index replace", [&] {
        Status st = d4->table->ReplaceIndex(tags, nTags);
        // The old tags are gone: their handles with them.
        d4->tags.clear();
        return st.ok() ? 0 : Record(d4, st, "index replace");
    });
}

int d4check(DATA4* d4, cb_report_fn report, void* ctx) {
    if (d4 == nullptr) return CB_E_FAIL;
    return Guard(d4, "check", [&] {
        std::vector<cbase::CheckProblem> problems;
        Status st = d4->table->Check(&problems);
        if (!st.ok()) return Record(d4, st, "check");
        if (report)
            for (const cbase::CheckProblem& p : problems) report(ctx, p.part, p.text.c_str());
        return static_cast<int>(problems.size());
    });
}

int d4index_status(DATA4* d4) {
    if (d4 == nullptr) return CB_E_FAIL;
    return d4->table->IndexProblem().code;
}

const char* d4index_problem(DATA4* d4) {
    if (d4 == nullptr || d4->table->IndexProblem().ok()) return kEmpty;
    const Status& st = d4->table->IndexProblem();
    d4->indexText = st.file + ": " + st.reason;
    return d4->indexText.c_str();
}

const char* t4alias(TAG4* t4) { return t4 ? t4->tag->name.c_str() : kEmpty; }
const char* t4expr(TAG4* t4) { return t4 ? t4->tag->expr.c_str() : kEmpty; }
const char* t4filter(TAG4* t4) { return t4 ? t4->tag->forExpr.c_str() : kEmpty; }
int t4unique(TAG4* t4) { return t4 && t4->tag->Unique() ? 1 : 0; }
int t4descending(TAG4* t4) { return t4 && t4->tag->descending ? 1 : 0; }

static const cbase::FieldDesc& Desc(FIELD4* f4) { return f4->data->table->dbf().Fields()[f4->index]; }

const char* f4name(FIELD4* f4) { return f4 ? Desc(f4).name.c_str() : kEmpty; }
char f4type(FIELD4* f4) { return f4 ? Desc(f4).type : '\0'; }
int f4len(FIELD4* f4) { return f4 ? Desc(f4).len : 0; }
int f4decimals(FIELD4* f4) { return f4 ? Desc(f4).dec : 0; }
int f4null(FIELD4* f4) { return f4 && f4->data->table->IsNull(f4->index) ? 1 : 0; }

int f4assign(FIELD4* f4, const char* text) {
    if (f4 == nullptr) return CB_E_FAIL;
    DATA4* d4 = f4->data;
    return Guard(d4, "assign", [&] {
        Status st = d4->table->Assign(f4->index, text, !Blocked(d4));
        return st.ok() ? 0 : Record(d4, st, "assign");
    });
}

static const char* FieldString(FIELD4* f4) {
    if (f4 == nullptr) return kEmpty;
    DATA4* d4 = f4->data;
    // A text field's bytes go from the record buffer to the text buffer in one copy.
    const char* bytes = nullptr;
    size_t len = 0;
    if (d4->table->FieldBytes(f4->index, &bytes, &len)) return ToTextBuf(d4, bytes, len);
    const char* out = kEmpty;
    Guard(d4, "read", [&] {
        Status st = d4->table->FieldValue(f4->index, d4->text);
        if (!st.ok()) return Record(d4, st, "read");
        out = ToTextBuf(d4, d4->text);
        return 0;
    });
    return out;
}

const char* f4memo_str(FIELD4* f4) { return FieldString(f4); }
const char* f4str(FIELD4* f4) { return FieldString(f4); }

int code4error(CODE4* c4) { return c4 ? c4->errorCode : CB_E_PARAM; }
const char* code4error_text(CODE4* c4) { return c4 ? c4->errorText : kEmpty; }

void code4error_clear(CODE4* c4) {
    if (c4 == nullptr) return;
    c4->errorCode = 0;
    c4->errorCause = CB_CAUSE_NONE;
    c4->errorPart = CB_PART_NONE;
    c4->errorText[0] = '\0';
    c4->errorTable[0] = '\0';
}

int code4error_cause(CODE4* c4) { return c4 ? c4->errorCause : CB_CAUSE_NONE; }
int code4error_part(CODE4* c4) { return c4 ? c4->errorPart : CB_PART_NONE; }
const char* code4error_table(CODE4* c4) { return c4 ? c4->errorTable : kEmpty; }

const char* code4text(int code) {
    switch (code) {
    case CB_SUCCESS: return "success";
    case CB_AFTER: return "not found: positioned on the next greater key";
    case CB_EOF: return "at end of file";
    case CB_BOF: return "before the first entry: positioned on the first entry";
    case CB_E_FAIL: return "refused: no table, or an earlier error is still recorded";
    case CB_E_OPEN: return "a file cannot be opened";
    case CB_E_CREATE: return "a file cannot be created";
    case CB_E_READ: return "a read failed or came back short";
    case CB_E_WRITE: return "a write failed";
    case CB_E_LOCK: return "a lock could not be taken";
    case CB_E_DATA: return "the table is damaged or not a table";
    case CB_E_INDEX: return "the index is damaged or not a compound index";
    case CB_E_MEMO: return "the memo file is damaged or not a memo file";
    case CB_E_FIELD: return "there is no field of that name";
    case CB_E_TAG: return "there is no tag of that name";
    case CB_E_EXPR: return "a key or FOR expression cannot be evaluated";
    case CB_E_COLLATE: return "the tag uses a collation other than MACHINE";
    case CB_E_UNIQUE: return "a key would repeat in a unique tag";
    case CB_E_RECORD: return "no current record, or a record number out of range";
    case CB_E_MEMORY: return "out of memory";
    case CB_E_PARAM: return "a bad argument";
    case CB_E_UNSUPPORTED: return "a valid but unsupported feature";
    default: return "an unknown code";
    }
}

} // extern "C"
