#include "catalogue/walk.h"

#include "catalogue/keytext.h"
#include "catalogue/schema.h"

#include <cstdlib>
#include <cstring>

namespace {

// The fields one walk reads, looked up when its rules say.
class WalkFields {
public:
    struct Field {
        const char* name;
        FIELD4* handle;
    };

    WalkFields(DATA4* data, WalkRules::FieldLookup lookup)
        : m_data(data), m_first(lookup == WalkRules::LOOK_UP_FIELDS_FIRST) {}

    // The field of that name: looked up now when the fields are looked up first.
    Field Use(const char* name) const { return {name, m_first ? d4field(m_data, name) : nullptr}; }

    // The field's text in the current record, as GetField gives it; "" for a field the table lacks.
    const char* Text(const Field& field) const {
        FIELD4* handle = m_first ? field.handle : d4field(m_data, field.name);
        const char* text = handle ? f4memo_str(handle) : nullptr;
        return text ? text : "";
    }

private:
    DATA4* m_data;
    bool m_first;
};

// The number atol reads from an ID text. IDs are blanks and a few digits, read here directly;
// anything else (a sign, other white space, a long run of digits) goes to atol itself.
long IdNumber(const char* text) {
    const char* p = text;
    while (*p == ' ') ++p;
    long value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 9) return atol(text);
        value = value * 10 + (*p - '0');
    }
    return digits > 0 ? value : atol(text);
}

// Hands the current record to the sink. The texts share one buffer: the ID is converted before
// the name is read.
void AddRecord(const WalkFields& fields, const WalkFields::Field& id, const WalkFields::Field& name,
               ItemSink& sink) {
    long number = IdNumber(fields.Text(id));
    sink.Add(fields.Text(name), number);
}

} // namespace

void WalkCategories(CCategoryTable* table, const WalkRules& rules, ItemSink& sink) {
    DATA4* data = table->m_pData;
    table->SelectTag(schema::kCategoryNameTag.name);
    WalkFields fields(data, rules.lookup);
    WalkFields::Field id = fields.Use(schema::kCategoryId.name);
    WalkFields::Field name = fields.Use(schema::kCategoryName.name);
    // The steps after the top see the table as the top did, through the caches.
    for (d4top(data); d4eof(data) == 0; d4skip_cached(data, 1))
        if (!d4deleted(data)) AddRecord(fields, id, name, sink);
}

void WalkUnits(CUnitTable* table, long categoryId, const WalkRules& rules, ItemSink& sink) {
    if (rules.noCategory == WalkRules::NO_CATEGORY_IS_ZERO ? categoryId == 0 : categoryId < 1) return;
    DATA4* data = table->m_pData;
    table->SelectTag(schema::kUnitCatIdNameTag.name);
    WalkFields fields(data, rules.lookup);
    WalkFields::Field catId = fields.Use(schema::kUnitCatId.name);
    WalkFields::Field id = fields.Use(schema::kUnitId.name);
    WalkFields::Field name = fields.Use(schema::kUnitName.name);
    bool leaveHiddenOut = rules.hidden == WalkRules::HIDDEN_LEFT_OUT;
    WalkFields::Field hide = leaveHiddenOut ? fields.Use(schema::kUnitHide.name) : WalkFields::Field{};
    d4top(data);
    char key[16];
    MakeIdKey(categoryId, schema::kCategoryId.len, key, sizeof key);
    if (d4seek(data, key) != 0 || d4eof(data)) return;
    // The steps after the seek see the table as the seek did, through the caches.
    for (; d4eof(data) == 0; d4skip_cached(data, 1)) {
        bool deleted = d4deleted(data) != 0;
        if (deleted && rules.runEnd == WalkRules::RUN_ENDS_AT_LIVE_OTHER) continue;
        if (strcmp(fields.Text(catId), key) != 0) break;
        if (deleted) continue;
        if (leaveHiddenOut && strchr(fields.Text(hide), 'Y')) continue;
        AddRecord(fields, id, name, sink);
    }
}

namespace {

bool SeekId(CTable* table, const char* tag, long id, int width) {
    char key[16];
    MakeIdKey(id, width, key, sizeof key);
    table->SelectTag(tag);
    d4top(table->m_pData);
    return d4seek(table->m_pData, key) == 0;
}

} // namespace

bool SeekCategoryById(CCategoryTable* table, long id) {
    return SeekId(table, schema::kCategoryIdTag.name, id, schema::kCategoryId.len);
}

bool SeekUnitById(CUnitTable* table, long id) {
    return SeekId(table, schema::kUnitIdTag.name, id, schema::kUnitId.len);
}
