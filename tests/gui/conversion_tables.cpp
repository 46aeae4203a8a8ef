#include "tests/gui/conversion_tables.h"

#include "catalogue/schema.h"
#include "cbase/cbase.h"
#include "tests/gui/harness/gui.h"

namespace qvgui {
namespace {

// One open table that is closed however the scope is left.
class OpenTable {
public:
    OpenTable(CODE4* c4, DATA4* d4, const std::string& path) : m_c4(c4), m_d4(d4), m_path(path) {
        if (!m_d4) Fail("cannot open");
    }
    ~OpenTable() {
        if (m_d4) d4close(m_d4);
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    DATA4* Get() const { return m_d4; }
    void Set(const char* field, const std::string& text) {
        FIELD4* f = d4field(m_d4, field);
        if (!f || f4assign(f, text.c_str()) != 0) Fail(std::string("cannot set ") + field + " in");
    }
    void Append(const std::vector<std::pair<const char*, std::string>>& fields) {
        if (d4append_start(m_d4, 0) != 0) Fail("cannot start a record in");
        d4blank(m_d4);
        for (const auto& f : fields) Set(f.first, f.second);
        if (d4append(m_d4) != 0) Fail("cannot append to");
    }
    // Adds the tags, each built in one piece from the records appended so far.
    void AddTags(const TAG4INFO* tags, int count) {
        for (int i = 0; i < count; i++)
            if (d4tag_add(m_d4, &tags[i]) != 0) Fail(std::string("cannot add tag ") + tags[i].name + " to");
    }
    void Close() {
        int rc = d4close(m_d4);
        m_d4 = nullptr;
        if (rc != 0 || code4error(m_c4) != 0) Fail("cannot write");
    }
    [[noreturn]] void Fail(const std::string& what) const {
        throw Failure(what + " " + m_path + ": " + code4error_text(m_c4));
    }

private:
    CODE4* m_c4;
    DATA4* m_d4;
    std::string m_path;
};

std::vector<std::pair<const char*, std::string>> UnitFields(const UnitRecord& u) {
    return {{schema::kUnitId.name, u.id},
            {schema::kUnitCategory.name, ""},
            {schema::kUnitCatId.name, u.catId},
            {schema::kUnitName.name, u.name},
            {schema::kUnitQtyString.name, u.amount},
            {schema::kUnitHide.name, u.hide}};
}

// The field as the schema has it, `width` characters wide.
FIELD4INFO Widened(FIELD4INFO field, int width) {
    field.len = width;
    return field;
}

} // namespace

void WriteCatalogue(const std::string& folder, int nameWidth, const std::vector<CategoryRecord>& categories,
                    const std::vector<UnitRecord>& units) {
    CODE4 c4;
    d4init(&c4);
    // The schema's tables, with the NAME fields (and the CATEGORY copy of a category's name)
    // `nameWidth` wide. The records go in first and the tags are built after them, which for
    // tens of thousands of units takes a fraction of the time that keeping them up at each
    // append does.
    const FIELD4INFO categoryFields[] = {schema::kCategoryId, Widened(schema::kCategoryName, nameWidth)};
    std::string path = folder + "CATEGORY.DBF";
    OpenTable category(
        &c4, d4create(&c4, path.c_str(), categoryFields, schema::kCategoryFieldCount, nullptr, 0), path);
    for (const CategoryRecord& c : categories)
        category.Append({{schema::kCategoryId.name, c.id}, {schema::kCategoryName.name, c.name}});
    category.AddTags(schema::kCategoryTags, schema::kCategoryTagCount);
    category.Close();

    const FIELD4INFO unitFields[] = {schema::kUnitId,        Widened(schema::kUnitCategory, nameWidth),
                                     schema::kUnitCatId,     Widened(schema::kUnitName, nameWidth),
                                     schema::kUnitQtyString, schema::kUnitHide};
    static_assert(static_cast<int>(sizeof unitFields / sizeof unitFields[0]) == schema::kUnitFieldCount,
                  "every field of the schema");
    path = folder + "UNIT.DBF";
    OpenTable unit(&c4, d4create(&c4, path.c_str(), unitFields, schema::kUnitFieldCount, nullptr, 0), path);
    for (const UnitRecord& u : units) unit.Append(UnitFields(u));
    unit.AddTags(schema::kUnitTags, schema::kUnitTagCount);
    unit.Close();
}

void ChangeUnits(const std::string& folder, const std::vector<UnitRecord>& added,
                 const std::vector<std::string>& deletedIds) {
    CODE4 c4;
    d4init(&c4);
    std::string path = folder + "UNIT.DBF";
    OpenTable unit(&c4, d4open(&c4, path.c_str()), path);
    for (const UnitRecord& u : added) unit.Append(UnitFields(u));
    d4tag_select(unit.Get(), d4tag(unit.Get(), schema::kUnitIdTag.name));
    for (const std::string& id : deletedIds) {
        if (d4seek(unit.Get(), id.c_str()) != 0) unit.Fail("no unit " + id + " in");
        d4delete(unit.Get());
    }
    if (d4flush(unit.Get()) != 0) unit.Fail("cannot flush");
    unit.Close();
}

} // namespace qvgui
