#include "ui/fieldfont.h"

#include <cstring>
#include <vector>

namespace {

// The outline fixed-pitch face that a bitmap face gives way to; the system maps it to the
// fixed-pitch outline face it has.
const char kOutlineFace[] = "Courier New";

std::vector<char> FieldText(HWND field) {
    int length = GetWindowTextLengthA(field);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(field, text.data(), static_cast<int>(text.size()));
    text.resize(strlen(text.data()) + 1);
    return text;
}

// How wide the text is in the font, and the font's average character width.
struct Extent {
    int text = 0;
    int average = 0;
};

Extent Measure(HWND field, HFONT font, const std::vector<char>& text) {
    Extent extent;
    HDC dc = GetDC(field);
    if (!dc) return extent;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size = {};
    if (GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size() - 1), &size))
        extent.text = size.cx;
    TEXTMETRICA metrics = {};
    if (GetTextMetricsA(dc, &metrics)) extent.average = metrics.tmAveCharWidth;
    if (old) SelectObject(dc, old);
    ReleaseDC(field, dc);
    return extent;
}

// The width of the field's formatting rectangle: its client area less the margins it gives the
// font it has.
int TextRoom(HWND field) {
    RECT rect = {};
    SendMessageA(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return rect.right - rect.left;
}

HFONT FieldFont(HWND field) { return reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0)); }

// The text fits when it ends inside the rectangle, with a pixel left for the caret.
bool Fits(const Extent& extent, int room) { return extent.text > 0 ? extent.text < room : true; }

} // namespace

void CFieldFont::Attach(HWND field, HFONT font) {
    m_field = field;
    m_font = font;
    if (!field || !font || GetObjectA(font, sizeof m_made, &m_made) != sizeof m_made) m_font = nullptr;
    if (m_font) {
        Use(m_font);
        m_ownRoom = TextRoom(field);
    }
    m_narrow.DeleteObject();
    m_trial.DeleteObject();
}

void CFieldFont::Use(HFONT font) const {
    SendMessageA(m_field, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

bool CFieldFont::TextFits() const {
    return Fits(Measure(m_field, FieldFont(m_field), FieldText(m_field)), TextRoom(m_field));
}

bool CFieldFont::TryNarrow(const LOGFONTA& candidate) {
    CFont made;
    if (!made.CreateFontIndirect(candidate)) return false;
    Use(made.GetSafeHandle());
    // The font tried before goes only now that the field no longer has it.
    m_trial.Take(made);
    if (!TextFits()) return false;
    m_narrow.Take(m_trial);
    return true;
}

// Readable narrower renderings, in this order: the field's face with characters narrowed in
// proportion, down to three quarters of their width (a face that cannot be drawn narrower keeps
// its width and fails the measure); an outline face so narrowed, down to three tenths of the
// height; then smaller sizes of the outline face, down to half the height, narrowed as far.
bool CFieldFont::FitNarrower(int textWidth, int averageWidth) {
    int height = m_made.lfHeight < 0 ? -m_made.lfHeight : m_made.lfHeight;
    // The widest characters that could fit, rounded down.
    int width = averageWidth > 0 && textWidth > 0 ? averageWidth * m_ownRoom / textWidth : 1;
    LOGFONTA outline = m_made;
    outline.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    outline.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Bold, as the page's fields have it where the bitmap face is not used: narrowed strokes of
    // normal weight grow too thin to read.
    outline.lfWeight = FW_BOLD;
    lstrcpynA(outline.lfFaceName, kOutlineFace, LF_FACESIZE);
    const struct {
        const LOGFONTA* face;
        int narrowest;
    } faces[] = {{&m_made, (averageWidth * 3 + 3) / 4}, {&outline, (height * 3 + 9) / 10}};
    for (const auto& face : faces)
        for (int w = width; w >= width - 2 && w >= face.narrowest && w >= 1; w--) {
            LOGFONTA candidate = *face.face;
            candidate.lfWidth = w;
            if (TryNarrow(candidate)) return true;
        }
    for (int tenths = 9; tenths >= 5; tenths--) {
        LOGFONTA smaller = outline;
        smaller.lfHeight = MulDiv(m_made.lfHeight, tenths, 10);
        int narrowest = (MulDiv(height, tenths, 10) * 3 + 9) / 10;
        smaller.lfWidth = width > narrowest ? width : narrowest;
        if (TryNarrow(smaller)) return true;
    }
    return false;
}

void CFieldFont::Fit() {
    if (!m_field || !m_font) return;
    HFONT before = FieldFont(m_field);
    Extent own = Measure(m_field, m_font, FieldText(m_field));
    if (Fits(own, m_ownRoom)) {
        // The field's own font, whenever the text fits in it.
        if (before != m_font) Use(m_font);
    } else if (before != m_narrow.GetSafeHandle() || !m_narrow.GetSafeHandle() || !TextFits()) {
        // Nothing fits: the field keeps the smallest tried, and scrolls.
        if (!FitNarrower(own.text, own.average) && m_trial.GetSafeHandle()) m_narrow.Take(m_trial);
    }
    if (FieldFont(m_field) == before) return;
    // The field may have scrolled while the text did not fit: it shows the text from its start
    // again, with the selection and the caret where they were.
    DWORD start = 0, end = 0;
    SendMessageA(m_field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SendMessageA(m_field, EM_SETSEL, 0, 0);
    SendMessageA(m_field, EM_SCROLLCARET, 0, 0);
    SendMessageA(m_field, EM_SETSEL, start, static_cast<LPARAM>(end));
    InvalidateRect(m_field, nullptr, TRUE);
}
