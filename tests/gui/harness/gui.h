// The end-to-end harness: starts the real program in a fresh program folder and drives it
// from outside, the way a user does, through window messages.
//
// A scenario reads like the user's steps:
//
//   App app = App::Start(Fixture("basic"));
//   app.Tab("Unit Manager");
//   app.List(1005).Select("Length");
//   app.Click(1009);
//   MsgBox box = app.WaitMessageBox();
//   EXPECT_EQ(box.Text(), "Are you sure?");
//   box.Press(IDNO);
//   app.Exit();
//
// Every action ends when the program is idle again: its handler has returned or it waits in
// a modal window for the user. Waits time out (QV_GUI_TIMEOUT_MS, 5000 ms by default) and
// then throw Failure, which fails the scenario with the reason. After a failure the program
// is left running so that the test's wrapper can take a screenshot of it.
#ifndef TESTS_GUI_HARNESS_GUI_H
#define TESTS_GUI_HARNESS_GUI_H

#include <windows.h>

#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qvgui {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Process; // the running program, shared by every handle into it

// ---- The program folder ----

// What a fresh program folder holds: the program and its DLL, the tables of a fixture
// (tests/gui/fixtures/<name>.csv), and whatever a scenario adds.
class FolderPlan {
public:
    explicit FolderPlan(std::string fixture) : m_fixture(std::move(fixture)) {}

    // QUORVEL.INI before the first start. "{dir}" stands for the program folder's path,
    // trailing backslash included.
    FolderPlan& Ini(std::string text) { return File("QUORVEL.INI", std::move(text)); }
    // PREFIXES.TXT beside the program (bytes as given, zero bytes included).
    FolderPlan& Prefixes(std::string bytes) { return File("PREFIXES.TXT", std::move(bytes)); }
    // Any file, by its path relative to the folder; subfolders are made. "{dir}" as for Ini.
    FolderPlan& File(std::string name, std::string bytes);
    // The tables go into this subfolder instead of beside the program.
    FolderPlan& TablesIn(std::string subfolder);
    // A file of the fixture or the program folder that must be missing (e.g. "UNIT.DBF").
    FolderPlan& Without(std::string name);
    // Starts this program (a path, Windows or Unix form) instead of quorvel.exe.
    FolderPlan& Program(std::string path);
    // Starts without the trace window, so the program's trace texts go nowhere.
    FolderPlan& NoTraceWindow();
    // Nests the program folder so that its path, trailing backslash included, has n characters.
    FolderPlan& PathLength(size_t n);
    // Nests the program folder in one more folder of this name, made with the wide functions, so
    // that it may hold characters the code page cannot spell. Folder::Path() is then the
    // folder's short form, and the program is started through its full name.
    FolderPlan& WideLeaf(std::wstring name);
    // The tables go into a subfolder of this name, made with the wide functions (TablesIn for
    // any name): Folder::TablesPath() is then its short form.
    FolderPlan& WideTablesIn(std::wstring subfolder);
    // QUORVEL.INI before the first start as UTF-16 with its byte-order mark, as the installer and
    // a first run make it; "{dir}" stands for the program folder's full path.
    FolderPlan& WideIni(std::wstring text);
    // Starts from a copy of an assembled program folder (dist/quorvel) instead of the build's
    // program and a fixture; Ini, Prefixes, File and Without still apply.
    static FolderPlan CopyOf(std::string folder);

private:
    friend class Folder;
    friend class App;
    std::string m_fixture;
    std::vector<std::pair<std::string, std::string>> m_files;
    std::string m_tablesIn;
    std::vector<std::string> m_without;
    std::string m_program;
    std::string m_copyOf;
    size_t m_pathLength = 0;
    std::wstring m_wideLeaf;
    std::wstring m_wideTablesIn;
    std::wstring m_wideIni;
    bool m_traceWindow = true;
};

// A folder name in Cyrillic letters, which the code page 1252 that the tests run under cannot
// spell (FolderPlan::WideLeaf).
inline constexpr wchar_t kCyrillicLeaf[] = L"\x041A\x043E\x043D\x0432\x0435\x0440\x0442\x0435\x0440";

// The tables of fixture tests/gui/fixtures/<name>.csv; "" for a folder without tables, and
// kShippedCatalogue for the catalogue the program ships, data/catalogue.csv.
inline constexpr char kShippedCatalogue[] = "<shipped>";
inline FolderPlan Fixture(std::string name) { return FolderPlan(std::move(name)); }

// One program folder, made fresh in the test's own temporary space.
class Folder {
public:
    static std::shared_ptr<Folder> Create(const FolderPlan& plan);
    // A folder that is already there (an installed program's), used as it is.
    static std::shared_ptr<Folder> Existing(const std::string& path,
                                            const std::string& exeName = "quorvel.exe");
    // The same for a folder of any name: the program starts through its full name, and Path()
    // is its short form.
    static std::shared_ptr<Folder> ExistingWide(const std::wstring& path,
                                                const std::string& exeName = "quorvel.exe");

    // The folder's Windows path, with a trailing backslash.
    const std::string& Path() const { return m_path; }
    std::string ProgramPath() const { return m_path + m_exeName; }
    // The folder's full path through the wide functions when FolderPlan::WideLeaf made it, else
    // empty; Path() is then its short form.
    const std::wstring& WidePath() const { return m_widePath; }
    // Where the tables lie: the folder itself or the subfolder FolderPlan::TablesIn named.
    std::string TablesPath() const { return m_path + m_tablesIn; }
    const std::string& ExeName() const { return m_exeName; }

    bool Exists(const std::string& name) const;
    std::string Read(const std::string& name) const; // throws Failure when missing
    void Write(const std::string& name, const std::string& bytes);
    void Remove(const std::string& name);
    // Renames the folder to a sibling of this name: the installation has moved.
    void MoveTo(const std::string& newLeaf);

private:
    std::string m_path;
    std::wstring m_widePath;
    std::string m_exeName;
    std::string m_tablesIn; // "" or "sub\\"
};

// ---- Settings file and tables, read back ----

class IniFile {
public:
    struct Entry {
        std::string section, key, value;
        std::wstring wideValue; // the value as the file holds it, in UTF-16
    };
    // The file's bytes: text of the code page, or UTF-16 with its byte-order mark, which reads
    // as the same text in the code page (a character it lacks as '?') and keeps its values whole
    // in GetWide.
    static IniFile Parse(const std::string& bytes);

    // "Section/Key" of every entry, in file order.
    std::vector<std::string> Keys() const;
    // The value, or def when the entry is missing (names match without regard to case).
    std::string Get(const std::string& section, const std::string& key, const std::string& def = "") const;
    bool Has(const std::string& section, const std::string& key) const;
    // The value whole, "" when the entry is missing.
    std::wstring GetWide(const std::string& section, const std::string& key) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    const std::string& Text() const { return m_text; }
    // Whether the file is UTF-16 with its byte-order mark.
    bool Utf16() const { return m_utf16; }

private:
    std::vector<Entry> m_entries;
    std::string m_text;
    bool m_utf16 = false;
};

// One record as cbtool dump writes it: field name to text.
using Row = std::map<std::string, std::string>;

// ---- Windows of the program ----

enum class Icon { None, Hand, Question, Exclamation, Asterisk, Unknown };
const char* IconName(Icon icon);
inline std::ostream& operator<<(std::ostream& os, Icon icon) { return os << IconName(icon); }

// Any window of the program. Handles stay valid objects when the window goes away; their
// reads then give empty results and their actions throw Failure.
class Control {
public:
    Control() = default;
    Control(std::shared_ptr<Process> process, HWND hwnd) : m_process(std::move(process)), m_hwnd(hwnd) {}

    HWND Hwnd() const { return m_hwnd; }
    bool Exists() const;
    int Id() const;
    std::string Class() const;
    std::string Text() const;      // WM_GETTEXT
    std::wstring WideText() const; // WM_GETTEXT in UTF-16: every character, the code page's or not
    bool Visible() const;
    bool Enabled() const;
    LONG Style() const;
    bool HasFocus() const;
    // Moves the focus here as the dialog manager does for Tab (WM_NEXTDLGCTL).
    void Focus() const;
    // Presses and releases the right mouse button over the middle of the control.
    void RightClick() const;

protected:
    HWND Require(const char* what) const;
    // As Require, and the control must be one a user can reach: shown, enabled, not behind a
    // modal window.
    HWND RequireUsable(const char* what) const;
    std::shared_ptr<Process> m_process;
    HWND m_hwnd = nullptr;
};

class ListBox : public Control {
public:
    using Control::Control;
    int Count() const;
    std::vector<std::string> Items() const;     // item texts exactly as listed
    std::vector<std::string> Names() const;     // the same without trailing blanks
    int Selected() const;                       // LB_GETCURSEL, -1 when none
    std::string SelectedName() const;           // "" when none; trailing blanks cut
    long Data(int index) const;                 // LB_GETITEMDATA
    int IndexOf(const std::string& name) const; // first item whose trimmed text is name, or -1
    // Clicks the item whose trimmed text is name, as a user does: the list takes the focus and
    // its parent gets one LBN_SELCHANGE. Throws when there is no such item.
    void Select(const std::string& name) const;
    void SelectIndex(int index) const;
};

class EditBox : public Control {
public:
    using Control::Control;
    // Focuses the field, selects its text and types text over it (WM_CHAR per character);
    // "" clears the field.
    void Type(const std::string& text) const;
    std::pair<int, int> Selection() const; // EM_GETSEL
    int FirstVisibleLine() const;
    bool ReadOnly() const;
};

class PushButton : public Control {
public:
    using Control::Control;
    void Click() const; // BM_CLICK, then waits until the program is idle again
    bool Checked() const;
};

// A list view in report view. Its texts are read through memory in the program's process, which
// works for a list that asks its owner for each cell (LVS_OWNERDATA) as for any other.
class ListView : public Control {
public:
    using Control::Control;
    int Count() const;   // LVM_GETITEMCOUNT
    int Columns() const; // the header's items
    std::string Text(int row, int column) const;
    // Every row's cells, row by row.
    std::vector<std::vector<std::string>> Rows() const;
    std::string ColumnTitle(int column) const;
    int ColumnFormat(int column) const; // LVCFMT_LEFT, LVCFMT_RIGHT, ...
    int ColumnWidth(int column) const;  // pixels
    // How wide the text is drawn in the list's font (LVM_GETSTRINGWIDTH), in pixels.
    int StringWidth(const std::string& text) const;
    int Selected() const; // the first selected row, -1 when none
};

// A dialog, a page, the sheet or a message box.
class Window : public Control {
public:
    using Control::Control;
    std::string Caption() const { return Text(); }
    Control Item(int id) const; // throws when the window has no child with this ID
    ListBox List(int id) const { return ListBox(m_process, Item(id).Hwnd()); }
    EditBox Edit(int id) const { return EditBox(m_process, Item(id).Hwnd()); }
    PushButton Button(int id) const { return PushButton(m_process, Item(id).Hwnd()); }
    ListView ListViewOf(int id) const { return ListView(m_process, Item(id).Hwnd()); }
    void Click(int id) const { Button(id).Click(); }
    // The direct children and their IDs, in Z order (the template's order for dialogs).
    std::vector<Control> Children() const;
    std::vector<int> ChildIds() const;
    // Waits until the window is gone; false on timeout.
    bool WaitClosed() const;
};

class MsgBox : public Window {
public:
    using Window::Window;
    explicit MsgBox(const Window& window) : Window(window) {}
    std::string Text() const;      // the message (static 0xFFFF), not the caption
    std::wstring WideText() const; // the message in UTF-16
    Icon GetIcon() const;
    std::vector<int> Buttons() const;             // IDOK, IDYES ... in their order
    std::vector<std::string> ButtonTexts() const; // "OK", "&Yes" ...
    // Presses the button and waits until the box has gone.
    void Press(int id) const;
};

// ---- The running program ----

class App {
public:
    static App Start(const FolderPlan& plan);
    // Starts the program again in a folder an earlier run used.
    static App Start(std::shared_ptr<Folder> folder, bool traceWindow = true);

    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    Folder& Dir() const;
    std::shared_ptr<Folder> SharedDir() const;

    // The main window (the sheet) and its pages.
    Window Sheet() const;
    Window Page() const; // the active page
    std::vector<std::string> Tabs() const;
    std::string CurrentTab() const;
    // Clicks the tab with this text. Returns the page that is active afterwards: the new one,
    // or the old one when the old page refused to be left.
    Window Tab(const std::string& text) const;

    // Controls of the active page, and buttons of the page or else of the sheet.
    Control Item(int id) const { return Page().Item(id); }
    ListBox List(int id) const { return Page().List(id); }
    EditBox Edit(int id) const { return Page().Edit(id); }
    void Click(int id) const;
    void Focus(int id) const { Item(id).Focus(); }
    Control FocusedControl() const;

    // Keys, posted to the window with the focus as the keyboard would deliver them.
    void Key(int vk) const;
    void Enter() const { Key(VK_RETURN); }
    // Characters typed into the window with the focus, each once the one before it was taken, as the
    // keyboard delivers them: the key-down and key-up of each character's key ('\b' is
    // Backspace), of which the program's TranslateMessage makes the character (in lower case,
    // since no Shift key is held); a control character other than '\b' goes as WM_CHAR alone.
    void Type(const std::string& text) const;
    // Ctrl+C into the window with the focus: the character TranslateMessage makes of it.
    void CtrlC() const { Type(std::string(1, 'C' - '@')); }

    // Modal windows: waits until one appears.
    MsgBox WaitMessageBox() const;
    // Waits for a popup menu, chooses its item at `index` (from 0) with the arrow keys and Enter,
    // and waits until the menu has gone.
    void ChooseMenuItem(int index) const;
    Window WaitDialog(int templateId) const;
    // Top-level windows of the program that are visible now, other than the sheet.
    std::vector<Window> OtherWindows() const;

    // Ending: each does what the user does and then waits until the program has ended.
    void Exit() const;      // the Exit button
    void Esc() const;       // the Escape key
    void CloseBox() const;  // the close box in the caption
    bool WaitEnded() const; // false when still running after the timeout
    bool Running() const;
    int ExitCode() const; // throws while the program runs

    // Waits until the program's UI thread has handled everything posted to it so far.
    void Idle() const;

    // What the program stored.
    IniFile Ini() const;
    std::vector<Row> Table(const std::string& dbf, const std::string& tag = "") const;

    // Trace texts the trace window received, in order (each as sent, "\n" included).
    std::vector<std::string> Trace() const;
    int TraceCount(const std::string& text) const;
    void ClearTrace() const;

private:
    App() = default;
    std::shared_ptr<Process> m_process;
};

// Asks the test's wrapper for a PNG of the display, or of rect on it, named name.png in the
// wrapper's picture folder; returns once it is written (false without a wrapper or on timeout).
bool Screenshot(const std::string& name, const RECT* rect = nullptr);

// Sets how long every wait lasts while it lives.
class ScopedTimeout {
public:
    explicit ScopedTimeout(int ms);
    ~ScopedTimeout();
    ScopedTimeout(const ScopedTimeout&) = delete;
    ScopedTimeout& operator=(const ScopedTimeout&) = delete;

private:
    int m_old;
};

// Runs a helper program of the build (cbtool.exe) and returns its exit code; output gets its
// standard output. The command line is text of the code page, or UTF-16 for any path.
int RunTool(const std::string& commandLine, std::string* output);
int RunTool(const std::wstring& commandLine, std::string* output);

// The clipboard's text (CF_TEXT), "" when it holds none.
std::string ClipboardText();
// Empties the clipboard, so that a scenario sees only what the program puts on it.
void ClearClipboard();

// A file's bytes, "" when it cannot be read; a Unix path is taken through drive Z:.
std::string ReadWholeFile(const std::string& path);
// The same for a Windows path of any name.
std::string ReadWholeFile(const std::wstring& path);

// What Wine's debug channels have printed so far in this scenario ("" outside run-scenario.sh).
std::string WineLog();

// Programs started while it lives print the given Wine debug channels ("+htmlhelp") to the
// scenario's log.
class ScopedWineDebug {
public:
    explicit ScopedWineDebug(const std::string& channels);
    ~ScopedWineDebug();
    ScopedWineDebug(const ScopedWineDebug&) = delete;
    ScopedWineDebug& operator=(const ScopedWineDebug&) = delete;

private:
    std::string m_old;
    bool m_had = false;
};

// Programs started while it lives run at this many dots per inch (96 is 100 %, 144 is 150 %):
// the prefix's LogPixels, which each scenario's own copy of the prefix keeps.
class ScopedDpi {
public:
    explicit ScopedDpi(int dpi);
    ~ScopedDpi();
    ScopedDpi(const ScopedDpi&) = delete;
    ScopedDpi& operator=(const ScopedDpi&) = delete;

private:
    DWORD m_old = 0;
    bool m_had = false;
};

// The Windows form (Z:\...) of a Unix path; Windows paths come back unchanged.
std::string WindowsPath(const std::string& path);

} // namespace qvgui

#endif
