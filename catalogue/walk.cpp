#include "catalogue/walk.h"

#include "catalogue/keytext.h"
#include "catalogue/schema.h"

#include <cstring>
#include <string>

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

// Hands the current record to the sink. The texts share one buffer: the ID is converted before
// the name is read. A name that holds control characters (which another program may have
// written) is handed over with blanks in their place, so that no list shows them.
void AddRecord(const WalkFields& fields, const WalkFields::Field& id, const WalkFields::Field& name,
               ItemSink& sink) {
    long number = ReadIdNumber(fields.Text(id));
    const char* text = fields.Text(name);
    if (!HasControlCharacters(text)) {
        sink.Add(text, number);
        return;
    }
    std::string shown = BlankControlCharacters(text);
    sink.Add(shown.c_str(), number);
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
    MakeIdKey(categoryId, CategoryKeyWidth(table), key, sizeof key);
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

// The width of the table's field, or the schema's when the table lacks it (a seek then finds
// nothing, since the tag of the field cannot be selected either). The key buffers hold 15.
int KeyWidth(const CTable* table, const FIELD4INFO& field) {
    int width = table->FieldWidth(field.name);
    if (width <= 0) return field.len;
    return width < 15 ? width : 15;
}

bool SeekId(CTable* table, const char* tag, long id, int width) {
    char key[16];
    MakeIdKey(id, width, key, sizeof key);
    table->SelectTag(tag);
    d4top(table->m_pData);
    return d4seek(table->m_pData, key) == 0;
}

// The record with the ID as a seek reads it from the file.
RecordNow SeekNow(CTable* table, const char* tag, long id, int width) {
    bool found = SeekId(table, tag, id, width);
    if (code4error(table->Context())) return RecordNow::UNREAD;
    return found && !d4deleted(table->m_pData) ? RecordNow::LIVE : RecordNow::GONE;
}

// The record read afresh, then under its lock, which the first change takes.
RecordNow LockNow(CTable* table, const char* tag, long id, int width) {
    RecordNow now = SeekNow(table, tag, id, width);
    if (now != RecordNow::LIVE) return now;
    FIELD4* field = table->FindField("ID");
    if (!field) return RecordNow::GONE;
    std::string text = f4memo_str(field);
    if (f4assign(field, text.c_str()) != 0 || code4error(table->Context())) return RecordNow::UNREAD;
    if (!d4deleted(table->m_pData)) return RecordNow::LIVE;
    // Deleted in the moment since the seek: the record goes back as the file holds it, which lets
    // its lock go at once rather than at the page's next move.
    if (d4flush(table->m_pData) != 0) return RecordNow::UNREAD;
    return RecordNow::GONE;
}

} // namespace

int CategoryKeyWidth(const CUnitTable* table) { return KeyWidth(table, schema::kUnitCatId); }

bool SeekCategoryById(CCategoryTable* table, long id) {
    return SeekId(table, schema::kCategoryIdTag.name, id, KeyWidth(table, schema::kCategoryId));
}

bool SeekUnitById(CUnitTable* table, long id) {
    return SeekId(table, schema::kUnitIdTag.name, id, KeyWidth(table, schema::kUnitId));
}

RecordNow CategoryNow(CCategoryTable* table, long id) {
    return SeekNow(table, schema::kCategoryIdTag.name, id, KeyWidth(table, schema::kCategoryId));
}

RecordNow LockUnitNow(CUnitTable* table, long id) {
    return LockNow(table, schema::kUnitIdTag.name, id, KeyWidth(table, schema::kUnitId));
}

RecordNow LockCategoryNow(CCategoryTable* table, long id) {
    return LockNow(table, schema::kCategoryIdTag.name, id, KeyWidth(table, schema::kCategoryId));
}
