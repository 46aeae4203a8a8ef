#include "tools/traceview/trace_sink.h"

const char* const CTraceSink::kClassName = "SMSIDBWin";

CTraceSink::CTraceSink(Listener listener) : m_listener(std::move(listener)) {
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_bStarted; });
}

CTraceSink::~CTraceSink() {
    if (m_hWnd)
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    else if (m_threadId)
        PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
    if (m_thread.joinable()) m_thread.join();
}

std::vector<std::string> CTraceSink::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

void CTraceSink::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
}

void CTraceSink::Record(const char* text) {
    std::string s = text ? text : "";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(s);
    }
    if (m_listener) m_listener(s);
}

LRESULT CALLBACK CTraceSink::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CTraceSink*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    switch (msg) {
    case WM_SETTEXT:
        // The text is the message itself; the window keeps no caption of its own.
        if (self) {
            try {
                self->Record(reinterpret_cast<const char*>(lParam));
            } catch (...) {
                // Out of memory while recording: the text is lost, the sender is not held up.
            }
        }
        return TRUE;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void CTraceSink::Run() {
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc); // fails harmlessly when an earlier sink registered it
    // A plain hidden top-level window: FindWindow finds it, nobody sees it.
    HWND hWnd = CreateWindowA(kClassName, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, hInstance, this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hWnd = hWnd;
        m_threadId = GetCurrentThreadId();
        m_bStarted = true;
    }
    m_ready.notify_all();
    if (!hWnd) return;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
