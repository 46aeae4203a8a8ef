#include "ui/msgbox.h"

#include "ui/textlines.h"
#include "ui/wraptext.h"

#include <string>

namespace {

// The text with its long words broken for the message font on this screen.
std::string FitToScreen(const char* text) {
    RECT area;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        area.left = 0;
        area.right = GetSystemMetrics(SM_CXSCREEN);
    }
    // The box adds its icon and margins to the text; half the area leaves room for them.
    int limit = (area.right - area.left) / 2;
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = CreateFontIndirectA(&metrics.lfMessageFont);
    std::string fitted;
    {
        CTextMeasure measure(font);
        fitted =
            BreakLongWords(text, limit, [&measure](const char* s, size_t n) { return measure.Width(s, n); });
    }
    if (font) DeleteObject(font);
    return fitted;
}

} // namespace

int ScreenMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text ? FitToScreen(text).c_str() : nullptr, caption, type);
}
