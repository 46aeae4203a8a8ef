#include "catalogue/integrity.h"

namespace {

// The problems d4check reports, sorted by the file each one is in: the index, or the table and its
// memo file (which a rebuilt index would not mend).
struct Problems {
    std::string firstIndex;
    std::string firstTable;

    static void Collect(void* ctx, int part, const char* problem) {
        Problems* self = static_cast<Problems*>(ctx);
        std::string& first = part == CB_PART_INDEX ? self->firstIndex : self->firstTable;
        if (first.empty()) first = problem;
    }
};

// The table's tag of that name, looked up without recording an error when there is none.
TAG4* FindTag(DATA4* data, const char* name) {
    for (TAG4* tag = d4tag_next(data, nullptr); tag; tag = d4tag_next(data, tag))
        if (SameIgnoringCase(t4alias(tag), name)) return tag;
    return nullptr;
}

// How the table's tag differs from the program's, "" when it does not.
std::string TagDifference(DATA4* data, const TAG4INFO& known) {
    std::string name = known.name;
    TAG4* tag = FindTag(data, known.name);
    if (!tag) return "there is no tag " + name;
    if (!SameIgnoringCase(t4expr(tag), known.expr, true))
        return "tag " + name + " is keyed on " + t4expr(tag) + ", not on " + known.expr;
    if (!SameIgnoringCase(t4filter(tag), known.forExpr ? known.forExpr : "", true))
        return "tag " + name + " holds only the records FOR " + t4filter(tag);
    if ((t4unique(tag) != 0) != (known.unique != 0))
        return "tag " + name + (known.unique ? " is not unique" : " is unique");
    if ((t4descending(tag) != 0) != (known.descending != 0))
        return "tag " + name + (known.descending ? " is ascending" : " is descending");
    return "";
}

} // namespace

TableHealth CheckCatalogueTable(CTable* table, const TAG4INFO* tags, int tagCount) {
    TableHealth health;
    DATA4* data = table->m_pData;
    if (!data) {
        health.state = TableHealth::CHECK_FAILED;
        return health;
    }
    // The record count and the header first: a damaged .DBF is told as such even when its
    // index is damaged as well, since rebuilding the index from it would not mend it.
    Problems problems;
    int found = d4check(data, Problems::Collect, &problems);
    if (found < 0) {
        health.state = TableHealth::CHECK_FAILED;
        health.problem = code4error_text(table->Context());
        return health;
    }
    int status = d4index_status(data);
    if (!problems.firstTable.empty()) {
        health.state = TableHealth::TABLE_DAMAGED;
        health.problem = problems.firstTable;
    } else if (status == CB_E_OPEN) {
        health.state = TableHealth::INDEX_MISSING;
        health.problem = d4index_problem(data);
    } else if (status != CB_SUCCESS || !problems.firstIndex.empty()) {
        health.state = TableHealth::INDEX_DAMAGED;
        health.problem = status != CB_SUCCESS ? d4index_problem(data) : problems.firstIndex;
    } else {
        for (int i = 0; i < tagCount && health.problem.empty(); i++)
            health.problem = TagDifference(data, tags[i]);
        if (!health.problem.empty()) health.state = TableHealth::INDEX_OTHER_TAGS;
    }
    return health;
}

bool RebuildCatalogueIndex(CTable* table, const TAG4INFO* tags, int tagCount) {
    CODE4* code4 = table->Context();
    if (table->m_pData) d4close(table->m_pData);
    table->m_pData = nullptr;
    code4error_clear(code4);

    int mode = code4->indexMode;
    code4->indexMode = CB_INDEX_IGNORED;
    DATA4* data = d4open(code4, table->Path());
    code4->indexMode = mode;
    if (!data) return false;
    // The first tag replaces the old index file with a new one; the others join it.
    int rc = CB_SUCCESS;
    for (int i = 0; i < tagCount && rc == CB_SUCCESS; i++) rc = d4tag_add(data, &tags[i]);
    if (rc == CB_SUCCESS) rc = d4flush(data);
    d4close(data);
    if (rc != CB_SUCCESS || code4error(code4)) return false;

    table->m_pData = d4open(code4, table->Path());
    return table->m_pData && d4index_status(table->m_pData) == CB_SUCCESS;
}
