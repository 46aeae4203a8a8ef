// Text measured in a font on the screen, and a short text laid out on the lines of a static
// control that does not wrap by itself (SS_LEFTNOWORDWRAP), the control as high as its lines.
#ifndef UI_TEXTLINES_H
#define UI_TEXTLINES_H

#include <windows.h>

#include <cstddef>

// Measures text in a font on the screen while it lives.
class CTextMeasure {
public:
    // A null font measures in the screen's own font.
    explicit CTextMeasure(HFONT font);
    ~CTextMeasure();
    CTextMeasure(const CTextMeasure&) = delete;
    CTextMeasure& operator=(const CTextMeasure&) = delete;

    // The width of the first n characters in pixels; 8 a character when the screen cannot be
    // measured.
    int Width(const char* text, size_t n) const;
    // The height of one line in pixels; 0 when the screen cannot be measured.
    int LineHeight() const;

private:
    HDC m_hDC;
    HGDIOBJ m_hOld = nullptr;
};

// The room a control's text may take, in pixels: the control is `width` wide and at least
// minHeight high; a text whose lines do not fit maxHeight at that width may take wideWidth.
struct TextRoom {
    int width, wideWidth, minHeight, maxHeight;
};

// Puts the text into the control on lines as WrapLines (ui/wraptext.h) lays it out in the
// control's font, no wider than the room's width, or than its wide width where that many lines
// would not fit its height, and makes the control as wide as those lines may be and as high as
// they are, within the room; its top left corner stays. Returns the number of lines.
int SetTextOnLines(HWND control, const char* text, const TextRoom& room);

#endif
