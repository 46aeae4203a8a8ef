#include "catalogue/walk.h"

#include "catalogue/keytext.h"
#include "catalogue/schema.h"

#include <cstring>
#include <string>
#include <unordered_map>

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

namespace {

// The walk of one category's run of units in the CATID_NAME tag, with the fields every unit walk
// reads. Making it selects the tag and looks the fields up when the rules say; a walk that reads
// more fields looks them up through `fields` before it runs.
class UnitRun {
public:
    UnitRun(CUnitTable* table, const WalkRules& rules)
        : m_data(table->m_pData), m_rules(rules), m_keyWidth(CategoryKeyWidth(table)),
          fields(table->m_pData, rules.lookup) {
        table->SelectTag(schema::kUnitCatIdNameTag.name);
        catId = fields.Use(schema::kUnitCatId.name);
        id = fields.Use(schema::kUnitId.name);
        name = fields.Use(schema::kUnitName.name);
        if (LeavesHiddenOut()) hide = fields.Use(schema::kUnitHide.name);
    }

    // Calls visit() for each unit of the category that the rules list, with its record current.
    template <typename Visit> void Run(long categoryId, Visit visit) const {
        d4top(m_data);
        char key[16];
        MakeIdKey(categoryId, m_keyWidth, key, sizeof key);
        if (d4seek(m_data, key) != 0 || d4eof(m_data)) return;
        // The steps after the seek see the table as the seek did, through the caches.
        for (; d4eof(m_data) == 0; d4skip_cached(m_data, 1)) {
            bool deleted = d4deleted(m_data) != 0;
            if (deleted && m_rules.runEnd == WalkRules::RUN_ENDS_AT_LIVE_OTHER) continue;
            if (strcmp(fields.Text(catId), key) != 0) break;
            if (deleted) continue;
            if (LeavesHiddenOut() && strchr(fields.Text(hide), 'Y')) continue;
            visit();
        }
    }

private:
    bool LeavesHiddenOut() const { return m_rules.hidden == WalkRules::HIDDEN_LEFT_OUT; }

    DATA4* m_data;
    const WalkRules& m_rules;
    int m_keyWidth; // the category key's width in this table

public:
    WalkFields fields;
    WalkFields::Field catId{}, id{}, name{}, hide{};
};

bool IsNoCategory(long categoryId, const WalkRules& rules) {
    return rules.noCategory == WalkRules::NO_CATEGORY_IS_ZERO ? categoryId == 0 : categoryId < 1;
}

} // namespace

void WalkUnits(CUnitTable* table, long categoryId, const WalkRules& rules, ItemSink& sink) {
    if (IsNoCategory(categoryId, rules)) return;
    UnitRun run(table, rules);
    run.Run(categoryId, [&] { AddRecord(run.fields, run.id, run.name, sink); });
}

void WalkUnitTexts(CUnitTable* table, long categoryId, const WalkRules& rules, UnitTextSink& sink) {
    if (IsNoCategory(categoryId, rules)) return;
    bool scales = table->HasScaleFields();
    UnitRun run(table, rules);
    WalkFields::Field amount = run.fields.Use(schema::kUnitQtyString.name);
    WalkFields::Field offset = scales ? run.fields.Use(schema::kUnitOffset.name) : WalkFields::Field{};
    WalkFields::Field reciprocal =
        scales ? run.fields.Use(schema::kUnitReciprocal.name) : WalkFields::Field{};
    UnitTexts texts;
    run.Run(categoryId, [&] {
        // Each text is copied before the next is read: they share one buffer.
        long number = ReadIdNumber(run.fields.Text(run.id));
        texts.amount = run.fields.Text(amount);
        if (scales) {
            texts.offset = run.fields.Text(offset);
            texts.reciprocal = run.fields.Text(reciprocal);
        }
        const char* name = run.fields.Text(run.name);
        if (HasControlCharacters(name))
            sink.Add(BlankControlCharacters(name).c_str(), number, texts);
        else
            sink.Add(name, number, texts);
    });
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

UnitTexts ReadUnitTexts(CUnitTable* table, long unitId, bool scales) {
    UnitTexts texts;
    if (SeekUnitById(table, unitId)) {
        texts.amount = table->GetField(schema::kUnitQtyString.name);
        if (scales) {
            texts.offset = table->GetField(schema::kUnitOffset.name);
            texts.reciprocal = table->GetField(schema::kUnitReciprocal.name);
        }
    }
    return texts;
}

namespace {

// The units a walk lists, by ID.
class UnitsById : public UnitTextSink {
public:
    explicit UnitsById(size_t expected) { m_units.reserve(expected); }
    void Add(const char* name, long id, const UnitTexts& texts) override {
        std::string trimmed = name;
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        m_units.emplace(id, ListedUnit{id, trimmed, texts});
    }
    const ListedUnit* Find(long id) const {
        auto found = m_units.find(id);
        return found == m_units.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<long, ListedUnit> m_units;
};

} // namespace

std::vector<ListedUnit> ReadListedUnits(CUnitTable* table, long categoryId, const std::vector<long>& ids) {
    UnitsById walked(ids.size());
    WalkUnitTexts(table, categoryId, kConversionWalk, walked);
    bool scales = table->HasScaleFields();
    std::vector<ListedUnit> units;
    units.reserve(ids.size());
    for (long id : ids) {
        if (const ListedUnit* unit = walked.Find(id)) {
            units.push_back(*unit);
            continue;
        }
        // Listed before another program changed the table: looked up as a calculation looks
        // its units up, deleted records included.
        ListedUnit unit{id, "", ReadUnitTexts(table, id, scales)};
        if (SeekUnitById(table, id)) {
            unit.name = table->GetField(schema::kUnitName.name);
            unit.name.erase(unit.name.find_last_not_of(' ') + 1);
        }
        units.push_back(unit);
    }
    return units;
}
