// CFont: owns one GDI font, which goes with the object.
#ifndef UI_FONT_H
#define UI_FONT_H

#include <windows.h>

class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // CreateFontA with the same arguments; a font held before is deleted first. FALSE when the
    // font cannot be made, and the object then holds none.
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, const char* lpszFacename) {
        DeleteObject();
        m_hObject = ::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                  cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality,
                                  nPitchAndFamily, lpszFacename);
        return m_hObject != nullptr;
    }
    // CreateFontIndirectA of the description, likewise.
    BOOL CreateFontIndirect(const LOGFONTA& font) {
        DeleteObject();
        m_hObject = ::CreateFontIndirectA(&font);
        return m_hObject != nullptr;
    }
    // Takes the font of the other object, which is left without one; a font held before is
    // deleted first.
    void Take(CFont& other) {
        if (&other == this) return;
        DeleteObject();
        m_hObject = other.m_hObject;
        other.m_hObject = nullptr;
    }
    BOOL DeleteObject() {
        if (!m_hObject) return FALSE;
        BOOL done = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return done;
    }
    HFONT GetSafeHandle() const { return m_hObject; }

private:
    HFONT m_hObject = nullptr;
};

#endif
