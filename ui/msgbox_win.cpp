#include "ui/msgbox.h"

#include "base/utf8.h"
#include "ui/wraptext.h"

#include <string>

namespace {

// The bytes 0x80 to 0xFF of the ANSI code page in UTF-16, as the platform's ANSI functions
// showed the program's single-byte text.
struct AnsiHighHalf {
    char16_t units[128];
    AnsiHighHalf() {
        for (int i = 0; i < 128; i++) {
            char byte = static_cast<char>(0x80 + i);
            wchar_t wide = L'\xFFFD';
            if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) != 1) wide = L'\xFFFD';
            units[i] = static_cast<char16_t>(wide);
        }
    }
};

// A message's text in UTF-8: its UTF-8 paths as they are, its single-byte words through the
// ANSI code page (base/utf8.h).
std::string ShownText(const char* text) {
    static const AnsiHighHalf high;
    std::u16string wide = Utf16FromText(text, high.units);
    return Utf8FromUtf16(wide.c_str(), wide.size());
}

// The text with its long words broken for the message font on this screen.
std::string FitToScreen(const std::string& text) {
    RECT area;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        area.left = 0;
        area.right = GetSystemMetrics(SM_CXSCREEN);
    }
    // The box adds its icon and margins to the text; half the area leaves room for them.
    int limit = (area.right - area.left) / 2;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = font && dc ? SelectObject(dc, font) : nullptr;
    auto width = [dc](const char* s, size_t n) {
        std::wstring piece = WideFromUtf8(std::string(s, n).c_str());
        SIZE size = {};
        if (!dc || !GetTextExtentPoint32W(dc, piece.c_str(), static_cast<int>(piece.size()), &size))
            return static_cast<int>(piece.size()) * 8;
        return static_cast<int>(size.cx);
    };
    std::string fitted = BreakLongWords(text.c_str(), limit, width);
    if (old) SelectObject(dc, old);
    if (dc) ReleaseDC(nullptr, dc);
    if (font) DeleteObject(font);
    return fitted;
}

} // namespace

int ScreenMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    std::wstring wideText = WideFromUtf8(FitToScreen(ShownText(text)).c_str());
    std::wstring wideCaption = WideFromUtf8(ShownText(caption).c_str());
    return MessageBoxW(owner, text ? wideText.c_str() : nullptr, caption ? wideCaption.c_str() : nullptr,
                       type);
}
