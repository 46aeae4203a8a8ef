#include "ui/textlines.h"

#include "ui/wraptext.h"

#include <algorithm>
#include <string>

CTextMeasure::CTextMeasure(HFONT font) : m_hDC(GetDC(nullptr)) {
    if (m_hDC && font) m_hOld = SelectObject(m_hDC, font);
}

CTextMeasure::~CTextMeasure() {
    if (!m_hDC) return;
    if (m_hOld) SelectObject(m_hDC, m_hOld);
    ReleaseDC(nullptr, m_hDC);
}

int CTextMeasure::Width(const char* text, size_t n) const {
    SIZE size = {};
    if (!m_hDC || !GetTextExtentPoint32A(m_hDC, text, static_cast<int>(n), &size))
        return static_cast<int>(n) * 8;
    return static_cast<int>(size.cx);
}

int CTextMeasure::LineHeight() const {
    TEXTMETRICA metrics = {};
    return m_hDC && GetTextMetricsA(m_hDC, &metrics) ? static_cast<int>(metrics.tmHeight) : 0;
}

int SetTextOnLines(HWND control, const char* text, const TextRoom& room) {
    CTextMeasure measure(reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)));
    auto width = [&measure](const char* s, size_t n) { return measure.Width(s, n); };
    int lineWidth = room.width;
    std::string lines = WrapLines(text ? text : "", lineWidth, width);
    auto count = [&lines] { return 1 + static_cast<int>(std::count(lines.begin(), lines.end(), '\n')); };
    if (count() * measure.LineHeight() > room.maxHeight && room.wideWidth > room.width) {
        lineWidth = room.wideWidth;
        lines = WrapLines(text ? text : "", lineWidth, width);
    }
    int height = std::min(std::max(room.minHeight, count() * measure.LineHeight()), room.maxHeight);
    SetWindowPos(control, nullptr, 0, 0, lineWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(control, lines.c_str());
    return count();
}
