// Inside the harness: the running program, timeouts, and the cross-process message helpers.
#ifndef TESTS_GUI_HARNESS_PROCESS_H
#define TESTS_GUI_HARNESS_PROCESS_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/gui/harness/gui.h"
#include "tools/traceview/trace_sink.h"

namespace qvgui {

// How long any wait lasts before it fails (QV_GUI_TIMEOUT_MS, default 5000).
int TimeoutMs();

// Polls ready() every few milliseconds until it holds or ms have passed.
template <class F> bool WaitFor(int ms, F ready) {
    DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        if (static_cast<int>(GetTickCount() - start) >= ms) return ready();
        Sleep(2);
    }
}

// The build's program folder (quorvel.exe, cbase40.dll, cbtool.exe), Windows form.
std::string BinDir();

// SendMessageTimeout that reports whether the message was handled at all.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok = nullptr);
LRESULT SendW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok = nullptr);
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

std::string ClassOf(HWND hwnd);
std::string TextOf(HWND hwnd);
std::wstring WideTextOf(HWND hwnd);
std::string TrimRight(std::string s);
// Wide text in the code page and back.
std::string Narrow(const std::wstring& w);
std::wstring Widen(const std::string& s);

// Memory in the program's address space, for messages whose pointers the system does not
// carry across processes (the tab control's).
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    void* Address() const { return m_address; }
    void Write(size_t offset, const void* data, size_t size);
    void Read(size_t offset, void* data, size_t size) const;

private:
    HANDLE m_process;
    void* m_address = nullptr;
    size_t m_size;
};

struct Process {
    ~Process();

    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD pid = 0;
    DWORD tid = 0; // the UI thread: the program runs on one thread
    std::shared_ptr<Folder> folder;
    std::unique_ptr<CTraceSink> trace;
    HWND sheet = nullptr;
    HWND barrier = nullptr;
    bool leftRunning = false;

    bool Running() const;
    // Top-level windows of the program, in Z order (topmost first).
    std::vector<HWND> TopWindows(bool visibleOnly) const;
    HWND FindSheet() const;
    // The thread has processed everything posted to it so far (see App::Idle).
    void Idle();
    HWND PickBarrier() const;
};

bool IsMessageBoxWindow(HWND hwnd);
bool IsSheetWindow(HWND hwnd);

// The caption and the control IDs of dialog template id in the program file.
struct DialogTemplateInfo {
    bool found = false;
    std::string caption;
    std::vector<int> ids; // without the 0xFFFF (-1) of the static texts
};
DialogTemplateInfo ReadDialogTemplate(const std::string& exePath, int id);

// The pixels under a window, as 0x00RRGGBB, row by row.
std::vector<DWORD> CaptureScreen(const RECT& rect);

} // namespace qvgui

#endif
