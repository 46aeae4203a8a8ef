// The main window as a user's desktop shows it: a minimise button, the program's icon in its
// caption at the size the screen asks for (96 and 144 dpi), and the user's colours on every page,
// a high-contrast scheme's included.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"

using namespace qvgui;

namespace {

const std::vector<std::string> kTabs = {"Conversion", "Prefixes", "Category Manager", "Unit Manager",
                                        "About"};

std::string ProgramFile() { return BinDir() + "quorvel.exe"; }

// The pixels of a rectangle of the screen, as they are when it is made.
class ScreenPixels {
public:
    explicit ScreenPixels(const RECT& r) : m_rect(r), m_width(r.right - r.left), m_height(r.bottom - r.top) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        m_bitmap =
            CreateDIBSection(screen, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        BitBlt(m_dc, 0, 0, m_width, m_height, screen, r.left, r.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    }
    ~ScreenPixels() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    ScreenPixels(const ScreenPixels&) = delete;
    ScreenPixels& operator=(const ScreenPixels&) = delete;

    // The colour at a point of the screen inside the rectangle.
    COLORREF At(int x, int y) const {
        DWORD p = m_bits[(y - m_rect.top) * m_width + (x - m_rect.left)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Whether some pixel of the part r of the rectangle has the colour.
    bool Has(const RECT& r, COLORREF colour) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(x, y) == colour) return true;
        return false;
    }

private:
    RECT m_rect;
    int m_width, m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    DWORD* m_bits = nullptr;
};

RECT ScreenRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r;
}

RECT Inset(RECT r, int by) {
    InflateRect(&r, -by, -by);
    return r;
}

// Paints the program's windows now, so that the screen shows what the program draws.
void PaintNow(const App& app) {
    RedrawWindow(app.Sheet().Hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    app.Idle();
}

// The program file's icon image of this size, drawn over black and over white: a pixel of the
// same colour in both is one the icon covers.
class DrawnIcon {
public:
    explicit DrawnIcon(int size) : m_size(size) {
        HMODULE module = LoadLibraryExA(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        HICON icon = module ? static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON,
                                                            size, size, 0))
                            : nullptr;
        if (!icon) throw Failure("the program file has no icon of " + std::to_string(size) + " pixels");
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all = {0, 0, size, size};
        std::vector<COLORREF> onBlack, onWhite;
        for (int stock : {BLACK_BRUSH, WHITE_BRUSH}) {
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(stock)));
            DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
            std::vector<COLORREF>& drawn = stock == BLACK_BRUSH ? onBlack : onWhite;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) drawn.push_back(GetPixel(dc, x, y));
        }
        for (size_t i = 0; i < onBlack.size(); ++i)
            m_pixels.push_back(onBlack[i] == onWhite[i] ? onBlack[i] : CLR_INVALID);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        DestroyIcon(icon);
        FreeLibrary(module);
    }
    int Size() const { return m_size; }
    // The colour the icon gives the pixel, or CLR_INVALID where the background shows.
    COLORREF At(int x, int y) const { return m_pixels[static_cast<size_t>(y * m_size + x)]; }

private:
    int m_size;
    std::vector<COLORREF> m_pixels;
};

// Whether the screen shows the icon, every pixel it covers, somewhere in the rectangle.
bool ShowsIcon(const ScreenPixels& screen, const RECT& where, const DrawnIcon& icon) {
    for (int y = where.top; y + icon.Size() <= where.bottom; ++y)
        for (int x = where.left; x + icon.Size() <= where.right; ++x) {
            bool same = true;
            for (int j = 0; same && j < icon.Size(); ++j)
                for (int i = 0; same && i < icon.Size(); ++i)
                    same = icon.At(i, j) == CLR_INVALID || icon.At(i, j) == screen.At(x + i, y + j);
            if (same) return true;
        }
    return false;
}

// The sizes of the images the program file's icon IDI_PROGRAM holds.
std::vector<int> ProgramIconSizes() {
    std::vector<int> sizes;
    HMODULE module = LoadLibraryExA(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return sizes;
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(IDI_PROGRAM), MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
    const BYTE* data = group ? static_cast<const BYTE*>(LockResource(LoadResource(module, group))) : nullptr;
    if (data) {
        // A header of three words, then one entry of 14 bytes per image: its width first.
        WORD count = *reinterpret_cast<const WORD*>(data + 4);
        for (WORD i = 0; i < count; ++i) sizes.push_back(data[6 + 14 * i] ? data[6 + 14 * i] : 256);
    }
    FreeLibrary(module);
    return sizes;
}

TEST(Window, TheProgramsIconHasItsImagesForTheCaptionAndTheTaskSwitcherAt96And144Dpi) {
    EXPECT_EQ(ProgramIconSizes(), (std::vector<int>{16, 24, 32, 48}));
}

TEST(Window, CanBeMinimisedAndShowsTheProgramsIconInItsCaptionAt96And144Dpi) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        ScopedDpi scoped(dpi);
        App app = App::Start(Fixture("basic"));
        HWND sheet = app.Sheet().Hwnd();
        EXPECT_NE(GetWindowLongA(sheet, GWL_STYLE) & WS_MINIMIZEBOX, 0);

        // The caption's small icon: the image of the size the screen asks for, not another one
        // scaled (16 pixels at 96 dpi, 24 at 144).
        PaintNow(app);
        RECT window = ScreenRect(sheet), page = ScreenRect(app.Page().Hwnd());
        RECT caption = {window.left, window.top, window.left + (page.top - window.top) * 2, page.top};
        ScreenPixels screen(caption);
        Screenshot("Window-caption-" + std::to_string(dpi) + "dpi", &window);
        DrawnIcon icon(MulDiv(16, dpi, 96));
        EXPECT_TRUE(ShowsIcon(screen, caption, icon))
            << "the caption does not show the " << icon.Size() << " pixel icon";

        // The minimise button, as the system menu's Minimize sends it, and back.
        Post(sheet, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        app.Idle();
        EXPECT_TRUE(WaitFor(TimeoutMs(), [sheet] { return IsIconic(sheet) != FALSE; }));
        Post(sheet, WM_SYSCOMMAND, SC_RESTORE, 0);
        app.Idle();
        EXPECT_TRUE(WaitFor(TimeoutMs(), [sheet] { return !IsIconic(sheet) && IsWindowVisible(sheet); }));
        EXPECT_EQ(app.CurrentTab(), "Conversion");
        app.Exit();
        EXPECT_EQ(app.ExitCode(), 0);
    }
}

// The user's colours, in the prefix's registry, for the programs started while it lives.
class ScopedColours {
public:
    struct Colour {
        const char* name;
        COLORREF value;
    };
    explicit ScopedColours(const std::vector<Colour>& colours) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key, nullptr) != ERROR_SUCCESS)
            throw Failure("cannot open HKCU\\Control Panel\\Colors");
        for (const Colour& c : colours) {
            char old[64] = "";
            DWORD size = sizeof old;
            if (RegQueryValueExA(m_key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
                ERROR_SUCCESS)
                m_old.push_back({c.name, old});
            std::string text = std::to_string(GetRValue(c.value)) + " " + std::to_string(GetGValue(c.value)) +
                               " " + std::to_string(GetBValue(c.value));
            RegSetValueExA(m_key, c.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
        }
    }
    ~ScopedColours() {
        for (const auto& old : m_old)
            RegSetValueExA(m_key, old.first.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(old.second.c_str()),
                           static_cast<DWORD>(old.second.size() + 1));
        RegCloseKey(m_key);
    }
    ScopedColours(const ScopedColours&) = delete;
    ScopedColours& operator=(const ScopedColours&) = delete;

private:
    HKEY m_key = nullptr;
    std::vector<std::pair<std::string, std::string>> m_old;
};

TEST(Window, UnderAHighContrastSchemeThePagesAndTheirFieldsTakeTheSystemsColours) {
    const COLORREF kFace = RGB(0, 0, 0), kFaceText = RGB(255, 255, 255), kWindow = RGB(0, 0, 128),
                   kWindowText = RGB(255, 255, 0);
    ScopedColours colours({{"ButtonFace", kFace},
                           {"ButtonText", kFaceText},
                           {"Window", kWindow},
                           {"WindowText", kWindowText},
                           {"Hilight", RGB(0, 255, 0)},
                           {"HilightText", RGB(0, 0, 0)}});
    App app = App::Start(Fixture("basic").Prefixes("kilo k 1000\r\nmega M 1000000\r\n"));
    for (const std::string& tab : kTabs) {
        SCOPED_TRACE(tab);
        app.Tab(tab);
        PaintNow(app);
        RECT page = ScreenRect(app.Page().Hwnd());
        ScreenPixels screen(page);
        // The page's body, in its corner where no control lies.
        EXPECT_EQ(screen.At(page.right - 4, page.bottom - 4), kFace);
        if (tab == "Conversion") {
            // The quantity takes the colours of a field to type in, the read-only result those of
            // the page; each shows its number in the window's text colour.
            RECT quantity = Inset(ScreenRect(app.Item(IDC_SOURCEQTY).Hwnd()), 3);
            RECT result = Inset(ScreenRect(app.Item(IDC_RESULT).Hwnd()), 3);
            EXPECT_EQ(screen.At(quantity.right - 1, quantity.top), kWindow);
            EXPECT_EQ(screen.At(result.right - 1, result.top), kFace);
            EXPECT_TRUE(screen.Has(quantity, kWindowText));
            EXPECT_TRUE(screen.Has(result, kWindowText));
            // The equals sign is the inverse of the page under it.
            EXPECT_TRUE(screen.Has(ScreenRect(app.Item(IDC_EQUALS).Hwnd()), RGB(255, 255, 255)));
        }
        if (tab == "Prefixes") {
            RECT text = Inset(ScreenRect(app.Item(IDC_PREFIXES_TEXT).Hwnd()), 3);
            EXPECT_EQ(screen.At(text.left, text.bottom - 1), kFace);
            EXPECT_TRUE(screen.Has(text, kWindowText));
        }
    }
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

} // namespace
