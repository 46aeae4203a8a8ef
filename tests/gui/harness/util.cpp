#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/gui/harness/process.h"

namespace qvgui {

namespace {
int g_timeoutMs = 0;
}

int TimeoutMs() {
    if (g_timeoutMs <= 0) {
        const char* v = std::getenv("QV_GUI_TIMEOUT_MS");
        int n = v ? std::atoi(v) : 0;
        g_timeoutMs = n > 0 ? n : 5000;
    }
    return g_timeoutMs;
}

ScopedTimeout::ScopedTimeout(int ms) : m_old(TimeoutMs()) { g_timeoutMs = ms; }
ScopedTimeout::~ScopedTimeout() { g_timeoutMs = m_old; }

namespace {

LRESULT SendTimeout(bool wide, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok) {
    DWORD_PTR result = 0;
    UINT ms = static_cast<UINT>(TimeoutMs());
    LRESULT done = wide ? SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL, ms, &result)
                        : SendMessageTimeoutA(hwnd, msg, wParam, lParam, SMTO_NORMAL, ms, &result);
    if (ok) *ok = done != 0;
    return done ? static_cast<LRESULT>(result) : 0;
}

} // namespace

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok) {
    return SendTimeout(false, hwnd, msg, wParam, lParam, ok);
}

LRESULT SendW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok) {
    return SendTimeout(true, hwnd, msg, wParam, lParam, ok);
}

void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (PostMessageA(hwnd, msg, wParam, lParam)) return;
    char hex[16];
    snprintf(hex, sizeof hex, "0x%04X", msg);
    throw Failure(std::string("cannot post message ") + hex + " to the program's window");
}

std::string ClassOf(HWND hwnd) {
    char name[128] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

std::string TextOf(HWND hwnd) {
    bool ok = false;
    LRESULT len = Send(hwnd, WM_GETTEXTLENGTH, 0, 0, &ok);
    if (!ok || len < 0) return "";
    std::string text(static_cast<size_t>(len) + 1, '\0');
    LRESULT got = Send(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), &ok);
    if (!ok || got < 0) return "";
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::wstring WideTextOf(HWND hwnd) {
    bool ok = false;
    LRESULT len = SendW(hwnd, WM_GETTEXTLENGTH, 0, 0, &ok);
    if (!ok || len < 0) return L"";
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    LRESULT got = SendW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), &ok);
    if (!ok || got < 0) return L"";
    text.resize(wcslen(text.c_str()));
    return text;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return "";
    int n =
        WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring Widen(const std::string& s) {
    if (s.empty()) return L"";
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string w = "Z:" + path;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

RemoteBuffer::RemoteBuffer(HANDLE process, size_t size) : m_process(process), m_size(size) {
    m_address = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!m_address) throw Failure("cannot allocate memory in the program's process");
}

RemoteBuffer::~RemoteBuffer() {
    if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
}

void RemoteBuffer::Write(size_t offset, const void* data, size_t size) {
    SIZE_T done = 0;
    if (offset + size > m_size ||
        !WriteProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, size, &done) ||
        done != size)
        throw Failure("cannot write into the program's memory");
}

void RemoteBuffer::Read(size_t offset, void* data, size_t size) const {
    SIZE_T done = 0;
    if (offset + size > m_size ||
        !ReadProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, size, &done) ||
        done != size)
        throw Failure("cannot read the program's memory");
}

std::vector<DWORD> CaptureScreen(const RECT& rect) {
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::vector<DWORD> pixels;
    if (w <= 0 || h <= 0) return pixels;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        const DWORD* p = static_cast<const DWORD*>(bits);
        pixels.assign(p, p + static_cast<size_t>(w) * h);
        for (DWORD& px : pixels) px &= 0xFFFFFF;
        SelectObject(mem, old);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

int RunTool(const std::string& commandLine, std::string* output) {
    return RunTool(Widen(commandLine), output);
}

int RunTool(const std::wstring& commandLine, std::string* output) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) throw Failure("cannot create a pipe");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        throw Failure("cannot start: " + Narrow(commandLine));
    }
    // Read while it runs, so a full pipe never stalls it; give up after the deadline.
    std::string out;
    char buf[4096];
    DWORD start = GetTickCount();
    bool ended = false;
    for (;;) {
        DWORD avail = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
            DWORD n = 0;
            if (!ReadFile(readEnd, buf, avail < sizeof buf ? avail : sizeof buf, &n, nullptr) || n == 0)
                break;
            out.append(buf, n);
        }
        if (ended) break;
        ended = WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0;
        if (!ended && static_cast<int>(GetTickCount() - start) > TimeoutMs() * 4) break;
    }
    CloseHandle(readEnd);
    DWORD code = 1;
    if (!ended) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        throw Failure("timed out: " + Narrow(commandLine));
    }
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (output) *output = out;
    return static_cast<int>(code);
}

std::string ReadWholeFile(const std::string& path) { return ReadWholeFile(Widen(WindowsPath(path))); }

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::string WineLog() {
    const char* path = std::getenv("QV_GUI_WINE_LOG");
    return path && *path ? ReadWholeFile(path) : "";
}

ScopedWineDebug::ScopedWineDebug(const std::string& channels) {
    char old[512];
    DWORD n = GetEnvironmentVariableA("WINEDEBUG", old, sizeof old);
    m_had = n > 0 && n < sizeof old;
    if (m_had) m_old = old;
    SetEnvironmentVariableA("WINEDEBUG", ("-all," + channels).c_str());
}

ScopedWineDebug::~ScopedWineDebug() { SetEnvironmentVariableA("WINEDEBUG", m_had ? m_old.c_str() : nullptr); }

namespace {

const char kDesktopKey[] = "Control Panel\\Desktop";

void SetLogPixels(const DWORD* dpi) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw Failure("cannot open HKCU\\Control Panel\\Desktop");
    LONG done =
        dpi ? RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(dpi), sizeof *dpi)
            : RegDeleteValueA(key, "LogPixels");
    RegCloseKey(key);
    if (dpi && done != ERROR_SUCCESS) throw Failure("cannot set LogPixels");
}

} // namespace

ScopedDpi::ScopedDpi(int dpi) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD size = sizeof m_old, type = 0;
        m_had = RegQueryValueExA(key, "LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&m_old), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD;
        RegCloseKey(key);
    }
    DWORD value = static_cast<DWORD>(dpi);
    SetLogPixels(&value);
}

ScopedDpi::~ScopedDpi() {
    try {
        SetLogPixels(m_had ? &m_old : nullptr);
    } catch (const Failure&) {
        // The scenario's copy of the prefix goes with it.
    }
}

} // namespace qvgui
