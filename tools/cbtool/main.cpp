// cbtool: command-line work on tables through the engine. Each command is a function taking
// its arguments (after the command's name) and returning the exit code: 0 done, 1 failed (or,
// for check, problems found), 2 wrong usage. Arguments are UTF-8, as paths are for the engine:
// on Windows they are taken from the wide command line, so that a table in a folder of any name
// can be named; what the commands print names such paths in UTF-8 too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cbase/cbase.h"
#include "tools/cbtool/convert.h"
#include "tools/cbtool/create_catalogue.h"

namespace {

using Args = std::vector<std::string>;

int Usage(const char* text) {
    std::fprintf(stderr, "usage: cbtool %s\n", text);
    return 2;
}

int EngineFailure(CODE4* c4) {
    std::fprintf(stderr, "cbtool: %s\n", code4error_text(c4));
    return 1;
}

// Opens the table for a command; prints the reason when it cannot. A missing or damaged
// structural index does not stop the commands that report on it or rebuild it: indexMode says
// what the open does with it.
DATA4* OpenTable(CODE4* c4, const std::string& path, bool readOnly, int indexMode = CB_INDEX_REQUIRED) {
    d4init(c4);
    c4->readOnly = readOnly ? 1 : 0;
    c4->indexMode = indexMode;
    // Writes in the order a power cut cannot undo (cbase.h's notes on power cuts).
    c4->fsyncOnFlush = CB_FSYNC_ORDERED;
    DATA4* d4 = d4open(c4, path.c_str());
    if (d4 == nullptr) EngineFailure(c4);
    return d4;
}

// A tag's options after its name and expression: --unique, --descending, --for EXPRESSION.
// Returns false at an argument that is none of them (*i is then on it).
bool TagOption(const Args& args, size_t* i, TAG4INFO* tag) {
    if (args[*i] == "--unique")
        tag->unique = 1;
    else if (args[*i] == "--descending")
        tag->descending = 1;
    else if (args[*i] == "--for" && *i + 1 < args.size())
        tag->forExpr = args[++*i].c_str();
    else
        return false;
    return true;
}

// Runs work on the table under the whole-table lock, so that no other program changes a record
// while the command reads them all; then flushes. The first failure's code.
template <class Work> int UnderTableLock(DATA4* d4, Work work) {
    int rc = d4lock_all(d4);
    if (rc != 0) return rc;
    rc = work();
    int unlocked = d4unlock_all(d4);
    if (rc == 0) rc = unlocked;
    return rc == 0 ? d4flush(d4) : rc;
}

// Adds the tags to the table (opened with indexMode), flushes and closes it.
int AddTags(const std::string& path, int indexMode, const std::vector<TAG4INFO>& tags) {
    CODE4 c4;
    DATA4* d4 = OpenTable(&c4, path, false, indexMode);
    if (d4 == nullptr) return 1;
    int rc = UnderTableLock(d4, [&] {
        int r = 0;
        for (size_t i = 0; i < tags.size() && r == 0; ++i) r = d4tag_add(d4, &tags[i]);
        return r;
    });
    d4close(d4);
    return rc == 0 ? 0 : EngineFailure(&c4);
}

// tag FILE.DBF NAME EXPRESSION [--unique] [--descending] [--for EXPRESSION]: a lost structural
// index is replaced by a new one with this tag.
int CmdTag(const Args& args) {
    const char* usage = "tag FILE.DBF NAME EXPRESSION [--unique] [--descending] [--for EXPRESSION]";
    if (args.size() < 3) return Usage(usage);
    TAG4INFO tag = {args[1].c_str(), args[2].c_str(), nullptr, 0, 0};
    for (size_t i = 3; i < args.size(); ++i)
        if (!TagOption(args, &i, &tag)) return Usage(usage);
    return AddTags(args[0], CB_INDEX_OPTIONAL, {tag});
}

// Opens the table to replace its index: with the old index where it opens, so that the open
// (and the replacement) judge a record past the count by what the old index knows; aside where
// it does not open at all, which leaves such a record kept and the replacement refused.
DATA4* OpenToRepair(CODE4* c4, const std::string& path) {
    d4init(c4);
    c4->indexMode = CB_INDEX_OPTIONAL;
    c4->fsyncOnFlush = CB_FSYNC_ORDERED;
    DATA4* d4 = d4open(c4, path.c_str());
    if (d4 != nullptr || code4error_part(c4) != CB_PART_INDEX) {
        if (d4 == nullptr) EngineFailure(c4);
        return d4;
    }
    return OpenTable(c4, path, false, CB_INDEX_IGNORED);
}

// repair FILE.DBF --tag NAME EXPRESSION [--unique] [--descending] [--for EXPRESSION] ...: a new
// structural index with exactly these tags, built from the records, in place of whatever index
// the table had (missing, damaged or sound). The new index is written beside the old one and
// switched in whole (d4index_replace): dying at any moment leaves the old index or the new one,
// and repairing again replaces either.
int CmdRepair(const Args& args) {
    const char* usage =
        "repair FILE.DBF --tag NAME EXPRESSION [--unique] [--descending] [--for EXPRESSION] ...";
    std::vector<TAG4INFO> tags;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--tag" && i + 2 < args.size()) {
            tags.push_back({args[i + 1].c_str(), args[i + 2].c_str(), nullptr, 0, 0});
            i += 2;
        } else if (tags.empty() || !TagOption(args, &i, &tags.back())) {
            return Usage(usage);
        }
    }
    if (args.empty() || tags.empty()) return Usage(usage);
    CODE4 c4;
    DATA4* d4 = OpenToRepair(&c4, args[0]);
    if (d4 == nullptr) return 1;
    int rc =
        UnderTableLock(d4, [&] { return d4index_replace(d4, tags.data(), static_cast<int>(tags.size())); });
    d4close(d4);
    return rc == 0 ? 0 : EngineFailure(&c4);
}

void PrintProblem(void*, int, const char* problem) { std::printf("%s\n", problem); }

// check FILE.DBF: one line per problem on standard output.
int CmdCheck(const Args& args) {
    if (args.size() != 1) return Usage("check FILE.DBF");
    CODE4 c4;
    DATA4* d4 = OpenTable(&c4, args[0], true, CB_INDEX_OPTIONAL);
    if (d4 == nullptr) return 1;
    int n = d4check(d4, PrintProblem, nullptr);
    d4close(d4);
    if (n < 0) return EngineFailure(&c4);
    return n == 0 ? 0 : 1;
}

// reindex FILE.DBF
int CmdReindex(const Args& args) {
    if (args.size() != 1) return Usage("reindex FILE.DBF");
    CODE4 c4;
    DATA4* d4 = OpenTable(&c4, args[0], false, CB_INDEX_OPTIONAL);
    if (d4 == nullptr) return 1;
    int rc = UnderTableLock(d4, [&] { return d4reindex(d4); });
    bool lost = d4index_status(d4) != 0;
    d4close(d4);
    if (rc == 0) return 0;
    EngineFailure(&c4);
    if (lost)
        std::fprintf(stderr,
                     "cbtool: give the tags again: cbtool repair FILE.DBF --tag NAME EXPRESSION ...\n");
    return 1;
}

// One CSV value: quoted when it holds a comma, a quote or a line break.
std::string CsvValue(std::string v) {
    while (!v.empty() && v.back() == ' ') v.pop_back();
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// dump FILE.DBF [--tag NAME]: the live records as CSV, in tag order or record order.
int CmdDump(const Args& args) {
    const char* usage = "dump FILE.DBF [--tag NAME]";
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--tag")) return Usage(usage);
    CODE4 c4;
    DATA4* d4 = OpenTable(&c4, args[0], true);
    if (d4 == nullptr) return 1;
    if (args.size() == 3) {
        TAG4* tag = d4tag(d4, args[2].c_str());
        if (tag == nullptr) {
            EngineFailure(&c4);
            d4close(d4);
            return 1;
        }
        d4tag_select(d4, tag);
    }
    int n = d4num_fields(d4);
    std::string line;
    for (int j = 1; j <= n; ++j) line += (j > 1 ? "," : "") + CsvValue(f4name(d4field_j(d4, j)));
    std::printf("%s\n", line.c_str());
    for (int r = d4top(d4); r == 0 && !d4eof(d4); r = d4skip(d4, 1)) {
        if (d4deleted(d4)) continue;
        line.clear();
        for (int j = 1; j <= n; ++j) line += (j > 1 ? "," : "") + CsvValue(f4str(d4field_j(d4, j)));
        std::printf("%s\n", line.c_str());
    }
    int failed = code4error(&c4);
    d4close(d4);
    return failed ? EngineFailure(&c4) : 0;
}

struct Command {
    const char* name;
    const char* args;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"tag", "FILE.DBF NAME EXPRESSION [--unique] [--descending] [--for EXPRESSION]", CmdTag},
    {"check", "FILE.DBF", CmdCheck},
    {"reindex", "FILE.DBF", CmdReindex},
    {"repair", "FILE.DBF --tag NAME EXPRESSION [--unique] [--descending] [--for EXPRESSION] ...", CmdRepair},
    {"dump", "FILE.DBF [--tag NAME]", CmdDump},
    {"create-catalogue", "SRC DIR", CreateCatalogueCommand},
    {"convert", "QUANTITY FROM [TO] [--data FOLDER] [--digits N] [--category NAME]", ConvertCommand},
};

} // namespace

namespace {

int Run(const Args& argv) {
    if (argv.size() >= 2) {
        for (const Command& c : kCommands)
            if (argv[1] == c.name) return c.run(Args(argv.begin() + 2, argv.end()));
    }
    std::fprintf(stderr, "usage:\n");
    for (const Command& c : kCommands) std::fprintf(stderr, "  cbtool %s %s\n", c.name, c.args);
    return 2;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    Args args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(Args(argv, argv + argc)); }
#endif
