#include "catalogue/integrity.h"

#include "catalogue/keytext.h"

#include <cctype>
#include <unordered_map>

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

std::string FieldMismatch(const CTable* table, const schema::FieldNeed* needs, int count) {
    if (!table->m_pData) return "";
    for (int i = 0; i < count; i++) {
        const schema::FieldNeed& need = needs[i];
        std::string name = need.name;
        FIELD4* field = table->FindField(need.name);
        if (!field) return "it has no field " + name;
        char type = f4type(field);
        if (type != 'C') return "its field " + name + " is of type " + type + ", not a character field";
        int width = f4len(field);
        if (width < need.minWidth || width > need.maxWidth)
            return "its field " + name + " is " + std::to_string(width) +
                   " characters wide, and the program works with " + std::to_string(need.minWidth) + " to " +
                   std::to_string(need.maxWidth);
    }
    return "";
}

namespace {

// A name as a message shows it: in quotes, blanks for the bytes that are not text, without its
// trailing blanks.
std::string Quoted(const std::string& name) {
    std::string shown = BlankControlCharacters(name.c_str());
    shown.erase(shown.find_last_not_of(' ') + 1);
    return "\"" + shown + "\"";
}

// One record as the fault walk saw it.
struct SeenRecord {
    long recno;
    bool deleted;
    std::string name;

    // "meter" (record 1), "metre" (record 4, deleted)
    std::string Described() const {
        return Quoted(name) + " (record " + std::to_string(recno) + (deleted ? ", deleted)" : ")");
    }
};

// What the walk found: the first record with a name that is not text and their count, the first
// pair that shares an ID and the count of later live records that share one.
class RecordFaults {
public:
    void See(long id, const SeenRecord& record, bool nameIsText) {
        if (!record.deleted && !nameIsText && m_nBadNames++ == 0) {
            m_badName = record;
            m_badNameId = id;
        }
        if (id <= 0) return;
        auto first = m_firstOfId.emplace(id, record);
        if (first.second || record.deleted) return;
        if (m_nShared++ == 0)
            m_shared = "share the ID " + std::to_string(id) + ": " + first.first->second.Described() +
                       " and " + record.Described() + ".";
    }

    std::string Sentence(const char* noun, const char* nouns) const {
        if (m_nBadNames == 1)
            return std::string("The ") + noun + " in record " + std::to_string(m_badName.recno) + " (ID " +
                   std::to_string(m_badNameId) +
                   ") has a name with bytes that are not text: " + Quoted(m_badName.name) + ".";
        if (m_nBadNames > 1)
            return std::to_string(m_nBadNames) + " " + nouns +
                   " have names with bytes that are not text; the first is in record " +
                   std::to_string(m_badName.recno) + " (ID " + std::to_string(m_badNameId) +
                   "): " + Quoted(m_badName.name) + ".";
        if (m_nShared == 0) return "";
        std::string sentence = std::string("Two ") + nouns + " " + m_shared;
        if (m_nShared == 2) sentence += std::string(" 1 more ") + noun + " shares an ID with another.";
        if (m_nShared > 2)
            sentence += " " + std::to_string(m_nShared - 1) + " more " + nouns + " share an ID with another.";
        return sentence;
    }

private:
    int m_nBadNames = 0;
    SeenRecord m_badName{0, false, ""};
    long m_badNameId = 0;
    std::unordered_map<long, SeenRecord> m_firstOfId;
    int m_nShared = 0;
    std::string m_shared;
};

} // namespace

std::string FindRecordFault(CTable* table, const char* noun, const char* nouns) {
    DATA4* data = table->m_pData;
    FIELD4* idField = table->FindField(schema::kUnitId.name);
    FIELD4* nameField = table->FindField(schema::kUnitName.name);
    if (!data || !idField || !nameField) return "";
    size_t nameWidth = static_cast<size_t>(f4len(nameField));
    TAG4* previous = d4tag_selected(data);
    d4tag_select(data, nullptr);
    RecordFaults faults;
    // Record order through the caches: the walk reads each record once.
    for (int rc = d4top(data); rc == 0 && d4eof(data) == 0; rc = d4skip_cached(data, 1)) {
        long id = ReadIdNumber(f4memo_str(idField));
        SeenRecord record{d4recno(data), d4deleted(data) != 0, f4memo_str(nameField)};
        // A zero byte ends the text before the field's width.
        bool nameIsText = record.name.size() == nameWidth && !HasControlCharacters(record.name.c_str());
        faults.See(id, record, nameIsText);
    }
    d4tag_select(data, previous);
    return faults.Sentence(noun, nouns);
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
