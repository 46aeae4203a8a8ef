// Program folders: a fresh one for every start, in the test's own temporary space.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/gui/harness/process.h"

namespace qvgui {
namespace {

std::string Dir(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void MakeDirs(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

bool IsFile(const std::string& path) {
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Leaf(const std::string& path) {
    size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '\\') p.pop_back();
    size_t at = p.find_last_of('\\');
    return at == std::string::npos ? p : p.substr(0, at + 1);
}

// Where this run's program folders go: the wrapper's temporary space, else the system's.
std::string WorkRoot() {
    const char* env = std::getenv("QV_GUI_WORKDIR");
    std::string root;
    if (env && *env) {
        root = Dir(WindowsPath(env));
    } else {
        char tmp[MAX_PATH] = "";
        GetTempPathA(sizeof tmp, tmp);
        root = Dir(tmp) + "qvgui-" + std::to_string(GetCurrentProcessId()) + "\\";
    }
    MakeDirs(root.substr(0, root.size() - 1));
    return root;
}

std::string NewFolderName() {
    static int serial = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "run";
    return name + "-" + std::to_string(++serial);
}

// The short form of a path that exists, in the code page; throws when there is none it spells.
std::string SpelledShort(const std::wstring& wide) {
    wchar_t shortPath[MAX_PATH];
    DWORD n = GetShortPathNameW(wide.c_str(), shortPath, MAX_PATH);
    std::string spelt(MAX_PATH * 2, '\0');
    BOOL lost = FALSE;
    int bytes = n && n < MAX_PATH
                    ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, &spelt[0],
                                          static_cast<int>(spelt.size()), nullptr, &lost)
                    : 0;
    if (bytes <= 0 || lost)
        throw Failure("the wide-named folder has no short form that the code page spells");
    spelt.resize(static_cast<size_t>(bytes) - 1);
    return spelt;
}

// The text as the bytes of a UTF-16 little-endian file with its byte-order mark.
std::string Utf16FileBytes(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

std::wstring ReplaceWide(std::wstring text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Moves the tables made in the plain subfolder `from` of the folder into a subfolder named
// `wideName`; the folder's TablesPath() is then that subfolder's short form.
void MoveTablesToWideFolder(Folder& folder, const std::string& from, const std::wstring& wideName,
                            std::string* tablesIn) {
    std::wstring base = folder.WidePath().empty() ? Widen(folder.Path()) : folder.WidePath();
    std::wstring to = base + wideName;
    std::wstring source = Widen(folder.Path() + from);
    if (!MoveFileW(source.c_str(), to.c_str()))
        throw Failure("cannot move the tables to the wide-named folder");
    std::string shortTo = SpelledShort(to);
    *tablesIn = shortTo.substr(shortTo.find_last_of('\\') + 1) + "\\";
}

} // namespace

std::string BinDir() { return Dir(WindowsPath(QV_BIN_DIR)); }

FolderPlan& FolderPlan::File(std::string name, std::string bytes) {
    m_files.emplace_back(std::move(name), std::move(bytes));
    return *this;
}
FolderPlan& FolderPlan::TablesIn(std::string subfolder) {
    m_tablesIn = std::move(subfolder);
    return *this;
}
FolderPlan& FolderPlan::Without(std::string name) {
    m_without.push_back(std::move(name));
    return *this;
}
FolderPlan& FolderPlan::Program(std::string path) {
    m_program = WindowsPath(path);
    return *this;
}
FolderPlan FolderPlan::CopyOf(std::string folder) {
    FolderPlan plan("");
    plan.m_copyOf = WindowsPath(folder);
    return plan;
}

FolderPlan& FolderPlan::PathLength(size_t n) {
    m_pathLength = n;
    return *this;
}

FolderPlan& FolderPlan::WideLeaf(std::wstring name) {
    m_wideLeaf = std::move(name);
    return *this;
}

FolderPlan& FolderPlan::WideTablesIn(std::wstring subfolder) {
    m_wideTablesIn = std::move(subfolder);
    return *this;
}

FolderPlan& FolderPlan::WideIni(std::wstring text) {
    m_wideIni = std::move(text);
    return *this;
}

FolderPlan& FolderPlan::NoTraceWindow() {
    m_traceWindow = false;
    return *this;
}

std::shared_ptr<Folder> Folder::Create(const FolderPlan& plan) {
    auto folder = std::make_shared<Folder>();
    folder->m_path = WorkRoot() + NewFolderName() + "\\";
    if (plan.m_pathLength) {
        // One more folder whose name makes up the length (a name may have up to 255 characters).
        size_t pad = plan.m_pathLength - folder->m_path.size() - 1;
        if (plan.m_pathLength < folder->m_path.size() + 2 || pad > 255)
            throw Failure("cannot make a program folder path of " + std::to_string(plan.m_pathLength) +
                          " characters from " + folder->m_path);
        folder->m_path += std::string(pad, 'x') + "\\";
    }
    MakeDirs(folder->m_path.substr(0, folder->m_path.size() - 1));
    if (!plan.m_wideLeaf.empty()) {
        // The parent's name is plain, so it widens character by character.
        std::wstring wide(folder->m_path.begin(), folder->m_path.end());
        wide += plan.m_wideLeaf;
        if (!CreateDirectoryW(wide.c_str(), nullptr)) throw Failure("cannot make the wide-named folder");
        folder->m_widePath = wide + L"\\";
        folder->m_path = SpelledShort(wide) + "\\";
    }

    if (!plan.m_copyOf.empty()) {
        // Every file of an assembled program folder.
        std::string from = Dir(plan.m_copyOf);
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((from + "*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) throw Failure("no program folder " + from);
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (!CopyFileA((from + found.cFileName).c_str(), (folder->m_path + found.cFileName).c_str(),
                           FALSE))
                throw Failure(std::string("cannot copy ") + from + found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        folder->m_exeName = "quorvel.exe";
        if (!folder->Exists(folder->m_exeName)) throw Failure("no quorvel.exe in " + from);
    }

    // The program, its DLL and its help file, as they lie in the build.
    std::string program = plan.m_program.empty() ? BinDir() + "quorvel.exe" : plan.m_program;
    if (!plan.m_copyOf.empty()) program.clear();
    if (!program.empty()) {
        folder->m_exeName = Leaf(program);
        std::string from = ParentOf(program);
        std::string stem = folder->m_exeName.substr(0, folder->m_exeName.find_last_of('.'));
        if (!IsFile(program)) throw Failure("the program is not built: " + program);
        std::vector<std::string> copies = {program, from + "cbase40.dll", from + stem + ".htm"};
        // The help file comes from the sources when the build does not put it beside the program.
        if (!IsFile(copies.back())) copies.back() = Dir(WindowsPath(QV_DATA_DIR)) + stem + ".htm";
        for (const std::string& path : copies)
            if (IsFile(path) && !CopyFileA(path.c_str(), (folder->m_path + Leaf(path)).c_str(), FALSE))
                throw Failure("cannot copy " + path);
    }

    std::string tables = folder->m_path;
    // Tables for a wide-named subfolder are made in a plain one and moved there at the end.
    const std::string tablesIn = plan.m_wideTablesIn.empty() ? plan.m_tablesIn : "tables.new";
    if (!tablesIn.empty()) {
        folder->m_tablesIn = Dir(tablesIn);
        tables = folder->TablesPath();
        MakeDirs(tables.substr(0, tables.size() - 1));
    }
    if (!plan.m_fixture.empty()) {
        std::string csv = plan.m_fixture == kShippedCatalogue
                              ? Dir(WindowsPath(QV_DATA_DIR)) + "catalogue.csv"
                              : Dir(WindowsPath(QV_FIXTURES_DIR)) + plan.m_fixture + ".csv";
        if (!IsFile(csv)) throw Failure("no fixture " + csv);
        std::string out;
#ifndef QV_TABLE_TOOL
        throw Failure("the build has no cbtool to make fixture tables with");
#else
        std::string cmd = "\"" + BinDir() + QV_TABLE_TOOL "\" create-catalogue \"" + csv + "\" \"" +
                          tables.substr(0, tables.size() - 1) + "\"";
        if (RunTool(cmd, &out) != 0) throw Failure("cbtool create-catalogue failed: " + out);
#endif
    }

    for (const auto& file : plan.m_files)
        folder->Write(Replace(file.first, "{dir}", folder->m_path),
                      Replace(file.second, "{dir}", folder->m_path));
    for (const std::string& name : plan.m_without) {
        folder->Remove(name);
        if (tables != folder->m_path) DeleteFileA((tables + name).c_str());
    }
    if (!plan.m_wideTablesIn.empty())
        MoveTablesToWideFolder(*folder, "tables.new", plan.m_wideTablesIn, &folder->m_tablesIn);
    if (!plan.m_wideIni.empty()) {
        std::wstring dir = folder->m_widePath.empty() ? Widen(folder->m_path) : folder->m_widePath;
        folder->Write("QUORVEL.INI", Utf16FileBytes(ReplaceWide(plan.m_wideIni, L"{dir}", dir)));
    }
    return folder;
}

std::shared_ptr<Folder> Folder::Existing(const std::string& path, const std::string& exeName) {
    auto folder = std::make_shared<Folder>();
    folder->m_path = Dir(WindowsPath(path));
    folder->m_exeName = exeName;
    DWORD attributes = GetFileAttributesA(folder->m_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Failure("no folder " + folder->m_path);
    return folder;
}

std::shared_ptr<Folder> Folder::ExistingWide(const std::wstring& path, const std::string& exeName) {
    std::wstring dir = path;
    if (dir.empty() || dir.back() != L'\\') dir += L'\\';
    DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Failure("no folder " + Narrow(dir));
    auto folder = std::make_shared<Folder>();
    folder->m_widePath = dir;
    folder->m_path = SpelledShort(dir.substr(0, dir.size() - 1)) + "\\";
    folder->m_exeName = exeName;
    return folder;
}

bool Folder::Exists(const std::string& name) const { return IsFile(m_path + name); }

std::string Folder::Read(const std::string& name) const {
    std::ifstream in(m_path + name, std::ios::binary);
    if (!in) throw Failure("no file " + m_path + name);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

namespace {

// Writes over a file that is there and no longer than the new bytes in place, through an open
// that shares everything, as another program does while the program has the file open: a view of
// the file in the program keeps any other handle from emptying or replacing it. False when the
// file is not there or longer.
bool WriteInPlace(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool fits = GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) <= bytes.size();
    DWORD written = 0;
    bool ok = fits && (bytes.empty() ||
                       (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size()));
    CloseHandle(h);
    if (fits && !ok) throw Failure("cannot write " + path + " in place");
    return fits;
}

} // namespace

void Folder::Write(const std::string& name, const std::string& bytes) {
    std::string path = m_path + name;
    size_t slash = path.find_last_of('\\');
    MakeDirs(path.substr(0, slash));
    if (WriteInPlace(path, bytes)) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure("cannot write " + path);
}

void Folder::Remove(const std::string& name) { DeleteFileA((m_path + name).c_str()); }

void Folder::MoveTo(const std::string& newLeaf) {
    std::string to = ParentOf(m_path) + newLeaf;
    std::string from = m_path.substr(0, m_path.size() - 1);
    if (!MoveFileA(from.c_str(), to.c_str())) throw Failure("cannot move " + from + " to " + to);
    m_path = to + "\\";
}

} // namespace qvgui
