// Reads a dialog template out of the program file, so that a scenario can wait for "dialog
// 133" and the harness knows which caption and controls that dialog has.
#include <cstring>

#include "tests/gui/harness/process.h"

namespace qvgui {
namespace {

class Reader {
public:
    Reader(const BYTE* p, size_t n) : m_p(p), m_n(n) {}
    bool Ok() const { return m_ok; }
    WORD Word() {
        WORD w = 0;
        Take(&w, 2);
        return w;
    }
    DWORD Dword() {
        DWORD d = 0;
        Take(&d, 4);
        return d;
    }
    void Skip(size_t n) { m_pos = m_pos + n <= m_n ? m_pos + n : (m_ok = false, m_n); }
    void AlignDword() { Skip((4 - m_pos % 4) % 4); }
    // A name or number field: 0 (none), 0xFFFF and an ordinal, or a zero-ended UTF-16 text.
    std::wstring SzOrOrd() {
        WORD first = Word();
        if (first == 0) return L"";
        if (first == 0xFFFF) {
            Word();
            return L"";
        }
        std::wstring s(1, static_cast<wchar_t>(first));
        return s + Sz();
    }
    std::wstring Sz() {
        std::wstring s;
        for (WORD c = Word(); m_ok && c != 0; c = Word()) s += static_cast<wchar_t>(c);
        return s;
    }

private:
    void Take(void* out, size_t n) {
        if (m_pos + n > m_n) {
            m_ok = false;
            return;
        }
        std::memcpy(out, m_p + m_pos, n);
        m_pos += n;
    }
    const BYTE* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_ok = true;
};

DialogTemplateInfo Parse(const BYTE* data, size_t size) {
    DialogTemplateInfo info;
    Reader r(data, size);
    bool extended = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    DWORD style;
    WORD count;
    if (extended) {
        r.Skip(4); // version, signature
        r.Dword(); // help ID
        r.Dword(); // extended style
        style = r.Dword();
    } else {
        style = r.Dword();
        r.Dword(); // extended style
    }
    count = r.Word();
    r.Skip(8);   // x, y, cx, cy
    r.SzOrOrd(); // menu
    r.SzOrOrd(); // class
    info.caption = Narrow(r.Sz());
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        r.Word();                // point size
        if (extended) r.Skip(4); // weight, italic, charset
        r.Sz();                  // typeface
    }
    for (WORD i = 0; i < count && r.Ok(); ++i) {
        r.AlignDword();
        int id;
        if (extended) {
            r.Skip(12); // help ID, extended style, style
            r.Skip(8);
            id = static_cast<int>(r.Dword());
        } else {
            r.Skip(8); // style, extended style
            r.Skip(8);
            id = r.Word();
        }
        r.SzOrOrd();      // class
        r.SzOrOrd();      // title
        r.Skip(r.Word()); // creation data
        if (static_cast<WORD>(id) != 0xFFFF) info.ids.push_back(static_cast<WORD>(id));
    }
    info.found = r.Ok();
    return info;
}

} // namespace

DialogTemplateInfo ReadDialogTemplate(const std::string& exePath, int id) {
    DialogTemplateInfo info;
    HMODULE module = LoadLibraryExA(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return info;
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL mem = res ? LoadResource(module, res) : nullptr;
    const void* data = mem ? LockResource(mem) : nullptr;
    if (data) info = Parse(static_cast<const BYTE*>(data), SizeofResource(module, res));
    FreeLibrary(module);
    return info;
}

} // namespace qvgui
