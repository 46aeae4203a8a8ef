// The receiving end of the program's trace channel: a hidden top-level window of class
// "SMSIDBWin" that records, in arrival order, every text sent to it as its window text.
//
// The window lives on a thread of its own with its own message loop, so a program that
// sends a trace text synchronously never waits for whatever the owner's thread is doing.
#ifndef TRACEVIEW_TRACE_SINK_H
#define TRACEVIEW_TRACE_SINK_H

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTraceSink {
public:
    // Called on the sink's thread for each text, after it has been recorded.
    using Listener = std::function<void(const std::string&)>;

    explicit CTraceSink(Listener listener = nullptr);
    ~CTraceSink();
    CTraceSink(const CTraceSink&) = delete;
    CTraceSink& operator=(const CTraceSink&) = delete;

    // False when the window could not be created; the sink then records nothing.
    bool IsOpen() const { return m_hWnd != nullptr; }
    HWND Window() const { return m_hWnd; }

    std::vector<std::string> Texts() const;
    void Clear();

    static const char* const kClassName;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Run();
    void Record(const char* text);

    Listener m_listener;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_bStarted = false;
    HWND m_hWnd = nullptr;
    DWORD m_threadId = 0;
    std::vector<std::string> m_texts;
    std::thread m_thread;
};

#endif
