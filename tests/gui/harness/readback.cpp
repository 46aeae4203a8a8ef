// What the program stored: its settings file and its tables.
#include <string.h>

#include <array>

#include "tests/gui/harness/process.h"

namespace qvgui {
namespace {

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line ends.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                row.push_back(field);
                rows.push_back(row);
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

namespace {

template <class Text> Text TrimOf(const Text& s) {
    const typename Text::value_type blanks[] = {' ', '\t', 0};
    size_t b = s.find_first_not_of(blanks), e = s.find_last_not_of(blanks);
    return b == Text::npos ? Text() : s.substr(b, e - b + 1);
}

// The entries of an initialization file's text: section, key and value of each, in file order.
template <class Text> std::vector<std::array<Text, 3>> IniEntries(const Text& text) {
    std::vector<std::array<Text, 3>> entries;
    Text section;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        Text line = text.substr(pos, end == Text::npos ? Text::npos : end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Text t = TrimOf(line);
        if (!t.empty() && t[0] == '[' && t.back() == ']') {
            section = TrimOf(t.substr(1, t.size() - 2));
        } else if (!t.empty() && t[0] != ';') {
            size_t eq = t.find('=');
            if (eq != Text::npos)
                entries.push_back({section, TrimOf(t.substr(0, eq)), TrimOf(t.substr(eq + 1))});
        }
        if (end == Text::npos) break;
        pos = end + 1;
    }
    return entries;
}

} // namespace

IniFile IniFile::Parse(const std::string& bytes) {
    IniFile ini;
    // A file in UTF-16 with its byte-order mark reads as its text in the code page, as the
    // platform's ANSI functions read it; its values are kept in UTF-16 as well.
    std::wstring wide;
    ini.m_utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    if (ini.m_utf16) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
        ini.m_text = Narrow(wide);
    } else {
        ini.m_text = bytes;
        wide = Widen(bytes);
    }
    for (const auto& e : IniEntries(ini.m_text)) ini.m_entries.push_back({e[0], e[1], e[2], L""});
    std::vector<std::array<std::wstring, 3>> wideEntries = IniEntries(wide);
    for (size_t i = 0; i < ini.m_entries.size() && i < wideEntries.size(); ++i)
        ini.m_entries[i].wideValue = wideEntries[i][2];
    return ini;
}

std::wstring IniFile::GetWide(const std::string& section, const std::string& key) const {
    for (const Entry& e : m_entries)
        if (_stricmp(e.section.c_str(), section.c_str()) == 0 && _stricmp(e.key.c_str(), key.c_str()) == 0)
            return e.wideValue;
    return L"";
}

std::vector<std::string> IniFile::Keys() const {
    std::vector<std::string> keys;
    for (const Entry& e : m_entries) keys.push_back(e.section + "/" + e.key);
    return keys;
}

bool IniFile::Has(const std::string& section, const std::string& key) const {
    for (const Entry& e : m_entries)
        if (_stricmp(e.section.c_str(), section.c_str()) == 0 && _stricmp(e.key.c_str(), key.c_str()) == 0)
            return true;
    return false;
}

std::string IniFile::Get(const std::string& section, const std::string& key, const std::string& def) const {
    for (const Entry& e : m_entries)
        if (_stricmp(e.section.c_str(), section.c_str()) == 0 && _stricmp(e.key.c_str(), key.c_str()) == 0)
            return e.value;
    return def;
}

IniFile App::Ini() const { return IniFile::Parse(Dir().Read("QUORVEL.INI")); }

std::vector<Row> App::Table(const std::string& dbf, const std::string& tag) const {
    std::string cmd = "\"" + BinDir() + "cbtool.exe\" dump \"" + Dir().TablesPath() + dbf + "\"";
    if (!tag.empty()) cmd += " --tag " + tag;
    std::string out;
    if (RunTool(cmd, &out) != 0) throw Failure("cbtool dump " + dbf + " failed: " + out);
    std::vector<std::vector<std::string>> csv = ParseCsv(out);
    std::vector<Row> rows;
    if (csv.empty()) return rows;
    const std::vector<std::string>& header = csv[0];
    for (size_t r = 1; r < csv.size(); ++r) {
        Row row;
        for (size_t c = 0; c < header.size() && c < csv[r].size(); ++c) row[header[c]] = csv[r][c];
        rows.push_back(row);
    }
    return rows;
}

} // namespace qvgui
