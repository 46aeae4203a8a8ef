// Helpers of the Category Manager and Unit Manager scenarios: the pages' dialogs as a user works
// them, the confirmation box, and the read-back of the tables by outside tools.
#ifndef TESTS_GUI_MANAGER_PAGES_H
#define TESTS_GUI_MANAGER_PAGES_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/conversion_page.h"
#include "tests/gui/harness/gui.h"

namespace qvgui {

inline constexpr char kCategoryTab[] = "Category Manager";
inline constexpr char kUnitTab[] = "Unit Manager";
inline constexpr char kNameDialogCaption[] = "Add/Rename Category";
inline constexpr char kUnitDialogCaption[] = "Add/Edit Unit";
inline constexpr char kNotAboveZero[] = "The amount should be bigger than 0";

// ---- Pages ----

// Starts on a catalogue without categories: answers the Conversion page's report that it has
// no source unit, which it gives at start and again when its quantity field loses the focus
// to the tab, then opens the tab.
Window TabFromEmptyConversion(const App& app, const std::string& tab);

// ---- Dialogs ----

// Clicks a page button that opens the category name dialog (Add or Rename) and returns it.
Window OpenNameDialog(const App& app, int button);
// Add Category with this name, answered with OK.
void AddCategory(const App& app, const std::string& name);
// Rename Category of the selected category to this name, answered with OK.
void RenameCategory(const App& app, const std::string& name);

// Clicks a page button that opens the unit dialog (Add or Edit) and returns it.
Window OpenUnitDialog(const App& app, int button);
// Types the name and the amount into the unit dialog; ticks or clears the hide box to `hide`.
void FillUnitDialog(const Window& dlg, const std::string& name, const std::string& amount, bool hide);
// Presses Save and expects the dialog to close without a message.
void SaveUnitDialog(const App& app, const Window& dlg);
// Add Unit to the selected category, saved.
// The dialog is template 135, or the one with the scale fields (137) for a table that has them.
void AddUnit(const App& app, const std::string& name, const std::string& amount, bool hide = false,
             int dialog = IDD_UNIT);

// Waits for "Are you sure?", checks that it is the delete confirmation (caption "Delete a
// record", Yes and No, the question icon) and answers it.
void AnswerDelete(const App& app, int answer);

// One delete as a user makes it: the category clicked (and on the Unit Manager the unit), then
// Delete, answered Yes; afterwards the list deleted from holds `left` and selects `selected`
// ("" for nothing).
struct DeleteStep {
    const char* category;
    const char* unit; // nullptr on the Category Manager
    std::vector<std::string> left;
    const char* selected;
};
// The steps in turn, each traced by what it deletes.
void DeleteInTurn(const App& app, const std::vector<DeleteStep>& steps);

// ---- Files ----

// The bytes of the four table files, by name.
std::map<std::string, std::string> TableFiles(const App& app);
// The table files that the folder holds, by name: a missing one is left out.
std::map<std::string, std::string> FilesIn(const Folder& folder);
// The program has ended in order (exit code 1) with the files as they were.
void ExpectEndedUntouched(const App& app, const Folder& folder,
                          const std::map<std::string, std::string>& before);

// One record as an outside reader sees it: the deletion mark and every field at full width.
struct OutsideRecord {
    bool deleted = false;
    std::map<std::string, std::string> fields;
    const std::string& operator[](const std::string& name) const { return fields.at(name); }
};

// The records of a table of the program's folder, in record order, deleted ones included, as
// python3-dbf reads them. Throws Failure when the reader fails.
std::vector<OutsideRecord> ReadOutside(const App& app, const std::string& dbf);
// The same for a table of any folder's TablesPath().
std::vector<OutsideRecord> ReadOutside(const Folder& folder, const std::string& dbf);
// The record whose ID field, trimmed, is id; fails the test and returns an empty record when
// there is none.
OutsideRecord FindRecord(const std::vector<OutsideRecord>& records, const std::string& id);

// Appends one record with these field texts to a table of a program folder through the
// engine, as another program would; for IDs that no fixture row gives. Throws Failure.
void AppendRecord(const Folder& folder, const std::string& dbf,
                  const std::map<std::string, std::string>& fields);

// Gives the folder's UNIT.DBF the offset and reciprocal fields through python3-dbf, when it
// lacks them, and writes them for units named in settings "NAME=OFFSET,FLAG" (the texts as
// stored). Throws Failure.
void WriteScaleFieldsOutside(const Folder& folder, const std::vector<std::string>& settings);

// The Unix path of a Windows path, as Wine maps it.
std::string UnixPath(const std::string& windowsPath);
// Runs a python3-dbf script as "script OUT args..." and returns what it wrote into OUT, a file
// of the folder. Throws Failure when the script writes nothing or reports an error.
std::string RunOutsideScript(const Folder& folder, const std::string& script,
                             const std::vector<std::string>& args);

// cbtool check on both tables: empty when both are sound, else what it reported.
std::string CheckTables(const App& app);

// The text padded with blanks to a field's width, as a character field holds it.
inline std::string Padded(const std::string& text, size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

// The field's text without the trailing blanks of its width.
inline std::string Unpadded(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace qvgui

#endif
