// CFieldFont: the font of a one-line field whose whole text must be readable without scrolling.
// While the text fits the field's width the field keeps the font it was given; a text that does
// not fit gets a narrower rendering of that font, of the same height: the same face with
// narrower characters where the face can be drawn so, else an outline face of the same pitch
// and weight. Only a text that even those cannot fit gets a smaller size. The field's position
// and size never change.
#ifndef UI_FIELDFONT_H
#define UI_FIELDFONT_H

#include "ui/font.h"

#include <windows.h>

class CFieldFont {
public:
    // Gives the field its own font (which the caller keeps for as long as the field lives); no
    // font leaves the field to the system's font, and Fit then does nothing.
    void Attach(HWND field, HFONT font);
    // Gives the field the font for the text it holds now, redrawn when the font changes.
    void Fit();

private:
    // Whether the field's text fits its formatting rectangle in the font it has now.
    bool TextFits() const;
    // Gives the field the first readable narrower rendering in which its text fits, from the
    // width of the text and the average character width in the field's own font; false when
    // none does.
    bool FitNarrower(int textWidth, int averageWidth);
    // Makes the candidate, gives it to the field (without redrawing) and keeps it when the text
    // then fits; false otherwise.
    bool TryNarrow(const LOGFONTA& candidate);
    void Use(HFONT font) const;

    HWND m_field = nullptr;
    HFONT m_font = nullptr;
    LOGFONTA m_made = {};
    // The width of the field's formatting rectangle with its own font.
    int m_ownRoom = 0;
    // The narrower font the field has now, if any, and the one the last attempt made.
    CFont m_narrow;
    CFont m_trial;
};

#endif
