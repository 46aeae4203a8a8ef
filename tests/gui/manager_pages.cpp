// Helpers of the manager scenarios (manager_pages.h).
#include "tests/gui/manager_pages.h"

#include <fstream>
#include <sstream>

#include "cbase/cbase.h"
#include "tests/gui/harness/process.h"

namespace qvgui {

// ---- Pages ----

Window TabFromEmptyConversion(const App& app, const std::string& tab) {
    EXPECT_EQ(AnswerMessage(app), kSourceMissing);
    app.Tab(tab);
    // The second report need not be up yet, so the loop answers it where it finds it instead of
    // waiting for it. A box with another text stays open.
    for (const Window& w : app.OtherWindows()) {
        MsgBox box(w);
        if (box.Text() == kSourceMissing) box.Press(IDOK);
    }
    app.Idle();
    // Without this check the caller would get the page of whichever tab is still open and work on
    // the wrong controls.
    if (app.CurrentTab() != tab) throw Failure("the tab \"" + tab + "\" did not open");
    return app.Page();
}

// ---- Dialogs ----

Window OpenNameDialog(const App& app, int button) {
    app.Click(button);
    return app.WaitDialog(IDD_CATEGORY_NAME);
}

void AddCategory(const App& app, const std::string& name) {
    Window dlg = OpenNameDialog(app, IDC_ADD);
    dlg.Edit(IDC_CATEGORY_NAME).Type(name);
    dlg.Click(IDOK);
    // Throws rather than records a failure, since the caller's next steps would otherwise run on a
    // page behind an open dialog.
    if (!dlg.WaitClosed()) throw Failure("the category name dialog stayed open");
}

void RenameCategory(const App& app, const std::string& name) {
    Window dlg = OpenNameDialog(app, IDC_RENAME_CATEGORY);
    dlg.Edit(IDC_CATEGORY_NAME).Type(name);
    dlg.Click(IDOK);
    if (!dlg.WaitClosed()) throw Failure("the category name dialog stayed open");
}

Window OpenUnitDialog(const App& app, int button) {
    app.Click(button);
    // Waits for the dialog without the scale fields. Over a table that has them the program opens
    // IDD_UNIT_SCALE, so this helper does not fit there.
    return app.WaitDialog(IDD_UNIT);
}

void FillUnitDialog(const Window& dlg, const std::string& name, const std::string& amount, bool hide) {
    dlg.Edit(IDC_UNIT_NAME).Type(name);
    dlg.Edit(IDC_AMOUNT).Type(amount);
    // A click toggles the box, so it is clicked only when its state differs from the wanted one.
    if (dlg.Button(IDC_HIDE).Checked() != hide) dlg.Click(IDC_HIDE);
}

void SaveUnitDialog(const App& app, const Window& dlg) {
    dlg.Click(IDOK);
    if (!dlg.WaitClosed()) {
        // The message that kept the dialog open is usually in one of these windows, so their texts
        // go into the failure.
        std::string others;
        for (const Window& w : app.OtherWindows()) others += " \"" + MsgBox(w).Text() + "\"";
        throw Failure("the unit dialog stayed open; windows:" + others);
    }
}

// Only the name, the amount and the hide box are filled in. With IDD_UNIT_SCALE the offset and the
// reciprocal box keep what the dialog opened with.
void AddUnit(const App& app, const std::string& name, const std::string& amount, bool hide, int dialog) {
    app.Click(IDC_ADD);
    Window dlg = app.WaitDialog(dialog);
    FillUnitDialog(dlg, name, amount, hide);
    SaveUnitDialog(app, dlg);
}

void AnswerDelete(const App& app, int answer) {
    MsgBox box = app.WaitMessageBox();
    // These checks record a failure and go on, so the box is answered even when its text or
    // buttons differ and does not block later steps.
    EXPECT_EQ(box.Text(), "Are you sure?");
    EXPECT_EQ(box.Caption(), "Delete a record");
    EXPECT_EQ(box.Buttons(), (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.GetIcon(), Icon::Question);
    box.Press(answer);
}

void DeleteInTurn(const App& app, const std::vector<DeleteStep>& steps) {
    for (const DeleteStep& step : steps) {
        SCOPED_TRACE(step.unit ? step.unit : step.category);
        app.List(IDC_CATEGORY).Select(step.category);
        if (step.unit) app.List(IDC_UNITS).Select(step.unit);
        app.Click(IDC_DELETE);
        AnswerDelete(app, IDYES);
        ListBox list = app.List(step.unit ? IDC_UNITS : IDC_CATEGORY);
        EXPECT_EQ(list.Names(), step.left);
        EXPECT_EQ(list.SelectedName(), step.selected);
    }
}

// ---- Files ----

std::map<std::string, std::string> TableFiles(const App& app) {
    std::map<std::string, std::string> files;
    // Read() takes names relative to the folder, so the leading Path() is cut off TablesPath().
    // With "C:\t\" and "C:\t\data\" the rest is "data\". TablesPath() must therefore begin with
    // Path().
    const std::string sub = app.Dir().TablesPath().substr(app.Dir().Path().size());
    for (const char* name : {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX"})
        files[name] = app.Dir().Read(sub + name);
    return files;
}

std::map<std::string, std::string> FilesIn(const Folder& folder) {
    std::map<std::string, std::string> files;
    // The names carry no subfolder, unlike those in TableFiles, so this finds tables that lie
    // directly in the folder.
    for (const char* name : {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX"})
        if (folder.Exists(name)) files[name] = folder.Read(name);
    return files;
}

void ExpectEndedUntouched(const App& app, const Folder& folder,
                          const std::map<std::string, std::string>& before) {
    // The wait comes first: the exit code and the final bytes of the files are settled only once
    // the process has ended.
    EXPECT_TRUE(app.WaitEnded());
    EXPECT_EQ(app.ExitCode(), 1);
    EXPECT_EQ(FilesIn(folder), before);
}

// The Unix path of a Windows path, as Wine maps it.
std::string UnixPath(const std::string& windowsPath) {
    // Wine's kernel32 exports this function and that of Windows does not, so it is looked up at
    // run time and its absence is reported as a Failure.
    typedef char*(CDECL * ToUnix)(const WCHAR*);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) throw Failure("the outside read-back runs under Wine only");
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unix = toUnix(wide.c_str());
    if (!unix) throw Failure("no Unix path for " + windowsPath);
    std::string path = unix;
    // Wine allocates the returned string on the process heap and leaves it to the caller to free,
    // which is done after the copy is made.
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

namespace {

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" split at the comma gives "a", "" and
// "b". ReadOutside needs this to match values to field names by position.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = line.find(sep, start)) != std::string::npos; start = at + 1)
        parts.push_back(line.substr(start, at - start));
    parts.push_back(line.substr(start));
    return parts;
}

} // namespace

std::string RunOutsideScript(const Folder& folder, const std::string& script,
                             const std::vector<std::string>& args) {
    const std::string outName = "outside.txt";
    std::string outWin = folder.Path() + outName;
    // A file left by an earlier run would end the wait below at once and be read as this run's
    // result.
    DeleteFileA(outWin.c_str());
    // A Unix program started from Wine gets a process handle that does not wait for it, and its
    // exit code is lost: the script writes its result into a file that appears whole.
    std::string cmd =
        std::string("\"") + QV_DBF_PYTHON + "\" \"" + script + "\" \"" + UnixPath(outWin) + "\"";
    // Arguments are put in quotes but not escaped, so none may contain a double quote.
    for (const std::string& arg : args) cmd += " \"" + arg + "\"";
    // Unix paths are UTF-8, which the wide command line keeps for any folder name.
    std::wstring wideCmd(cmd.size() + 1, L'\0');
    // The length -1 converts the closing zero as well. UTF-16 never needs more units than UTF-8
    // has bytes, so size + 1 is enough.
    int n = MultiByteToWideChar(CP_UTF8, 0, cmd.c_str(), -1, &wideCmd[0], static_cast<int>(wideCmd.size()));
    if (n <= 0) throw Failure("not UTF-8: " + cmd);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &wideCmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        throw Failure("cannot start: " + cmd);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    auto written = [&] { return GetFileAttributesA(outWin.c_str()) != INVALID_FILE_ATTRIBUTES; };
    if (!WaitFor(TimeoutMs() * 4, written)) throw Failure("python3-dbf wrote nothing: " + cmd);
    std::string text = folder.Read(outName);
    // Deleted before the error check, so a failed script leaves no file in the folder either.
    DeleteFileA(outWin.c_str());
    if (text.rfind("ERROR:", 0) == 0) throw Failure("python3-dbf failed: " + text + " (" + cmd + ")");
    return text;
}

std::vector<OutsideRecord> ReadOutside(const App& app, const std::string& dbf) {
    return ReadOutside(app.Dir(), dbf);
}

std::vector<OutsideRecord> ReadOutside(const Folder& folder, const std::string& dbf) {
    std::string text = RunOutsideScript(folder, QV_READBACK_SCRIPT, {UnixPath(folder.TablesPath() + dbf)});

    std::vector<OutsideRecord> records;
    std::istringstream in(text);
    std::string line;
    // The first line holds the field names. Each further line is one record: a mark, '*' for
    // deleted, then the values in the order of the names. "ID\x1fNAME" followed by
    // "*10000\x1fmeter" gives a deleted record with ID 10000 and NAME meter.
    std::getline(in, line);
    std::vector<std::string> names = Split(line, '\x1f');
    while (std::getline(in, line)) {
        // The mark is read from line[0], so a line needs at least one character.
        if (line.empty()) continue;
        OutsideRecord r;
        r.deleted = line[0] == '*';
        std::vector<std::string> values = Split(line.substr(1), '\x1f');
        // Stops at the shorter list. A field without a value is left out of the map, and
        // operator[] then throws for it.
        for (size_t i = 0; i < names.size() && i < values.size(); ++i) r.fields[names[i]] = values[i];
        records.push_back(r);
    }
    return records;
}

OutsideRecord FindRecord(const std::vector<OutsideRecord>& records, const std::string& id) {
    // The first match in record order wins, deleted records included. The count comes first
    // because operator[] throws on a missing field.
    for (const OutsideRecord& r : records)
        if (Unpadded(r.fields.count("ID") ? r["ID"] : "") == id) return r;
    ADD_FAILURE() << "no record with ID " << id;
    // Callers that go on must test fields.empty() before they use operator[], which throws on this
    // record.
    return OutsideRecord();
}

void AppendRecord(const Folder& folder, const std::string& dbf,
                  const std::map<std::string, std::string>& fields) {
    // The table lies in this scenario's own folder: a driver that dies halfway leaves a table
    // that only this scenario would have read.
    static CODE4 code4;
    d4init(&code4);
    std::string path = folder.TablesPath() + dbf;
    DATA4* data = d4open(&code4, path.c_str());
    bool ok = data && d4append_start(data, 0) == 0;
    if (ok) {
        // Blanks the new record first, so that a field not named in `fields` is stored blank.
        d4blank(data);
        for (const auto& field : fields) {
            FIELD4* f = d4field(data, field.first.c_str());
            // The first unknown field or failed assignment leaves ok false, which skips the later
            // assignments and the append.
            ok = ok && f && f4assign(f, field.second.c_str()) == 0;
        }
        ok = ok && d4append(data) == 0 && d4flush(data) == 0;
    }
    // Taken before the table is closed, so that it tells of the step that failed. The throw waits
    // until after the close, so the table is not left open.
    std::string reason = code4error_text(&code4);
    if (data) d4close(data);
    if (!ok) throw Failure("cannot append to " + path + ": " + reason);
}

void WriteScaleFieldsOutside(const Folder& folder, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {UnixPath(folder.TablesPath() + "UNIT.DBF")};
    args.insert(args.end(), settings.begin(), settings.end());
    // The returned text is not needed, as a script error already throws.
    RunOutsideScript(folder, QV_SCALE_SCRIPT, args);
}

std::string CheckTables(const App& app) {
    std::string problems;
    for (const char* dbf : {"CATEGORY.DBF", "UNIT.DBF"}) {
        std::string out;
        std::string cmd = "\"" + BinDir() + "cbtool.exe\" check \"" + app.Dir().TablesPath() + dbf + "\"";
        // The tool's output counts only when its exit code is not 0. Both tables are checked even
        // if the first has problems, so one result names both.
        if (RunTool(cmd, &out) != 0) problems += std::string(dbf) + ": " + out;
    }
    return problems;
}

} // namespace qvgui
