// traceview: shows the program's trace texts as they arrive, in a list and on standard
// output. Start it before the program; every text the program sends to the window class
// "SMSIDBWin" appears as one line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/traceview/trace_sink.h"

namespace {

const UINT WM_APP_TEXT = WM_APP + 1; // lParam: a heap std::string the UI thread takes over
const int IDC_LIST = 100;

HWND g_hList = nullptr;

std::string WithoutLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

LRESULT CALLBACK MainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        g_hList =
            CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 0,
                            0, hWnd, reinterpret_cast<HMENU>(IDC_LIST), GetModuleHandleA(nullptr), nullptr);
        SendMessageA(g_hList, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), 0);
        return 0;
    case WM_SIZE: MoveWindow(g_hList, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE); return 0;
    case WM_APP_TEXT: {
        std::string* text = reinterpret_cast<std::string*>(lParam);
        int index =
            static_cast<int>(SendMessageA(g_hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text->c_str())));
        if (index >= 0) SendMessageA(g_hList, LB_SETTOPINDEX, index, 0);
        delete text;
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

} // namespace

int main() {
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "QuorvelTraceView";
    RegisterClassA(&wc);
    HWND hMain = CreateWindowA(wc.lpszClassName, "Trace", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                               CW_USEDEFAULT, 520, 360, nullptr, nullptr, hInstance, nullptr);
    if (!hMain) return 1;

    CTraceSink sink([hMain](const std::string& text) {
        std::string line = WithoutLineEnd(text);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        // The list belongs to the UI thread: hand the text over; if the window is gone, drop it.
        auto* copy = new std::string(line);
        if (!PostMessageA(hMain, WM_APP_TEXT, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
    });
    if (!sink.IsOpen()) {
        std::fprintf(stderr, "traceview: cannot create the trace window\n");
        return 1;
    }
    std::fprintf(stderr, "traceview: listening as window class %s\n", CTraceSink::kClassName);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
