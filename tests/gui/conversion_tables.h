// Catalogue tables written by the driver itself through the table engine: for layouts the CSV
// fixtures cannot give (names wider than 29 characters) and for changes made to the tables
// while the program runs. They write into a scenario's own program folder: a driver that dies
// halfway leaves a table there that only that scenario would have read.
#ifndef TESTS_GUI_CONVERSION_TABLES_H
#define TESTS_GUI_CONVERSION_TABLES_H

#include <string>
#include <vector>

namespace qvgui {

struct CategoryRecord {
    std::string id, name;
};

struct UnitRecord {
    std::string id, catId, name, amount, hide;
};

// Writes CATEGORY.DBF and UNIT.DBF with their tags into the folder (a Windows path with a
// trailing backslash), with NAME fields `nameWidth` characters wide. Throws Failure.
void WriteCatalogue(const std::string& folder, int nameWidth, const std::vector<CategoryRecord>& categories,
                    const std::vector<UnitRecord>& units);

// Appends units to the folder's UNIT.DBF, and marks the units with these IDs deleted, as
// another program would while this one runs. Throws Failure.
void ChangeUnits(const std::string& folder, const std::vector<UnitRecord>& added,
                 const std::vector<std::string>& deletedIds);

} // namespace qvgui

#endif
