// The file layer on Windows: CreateFileW shared for reading and writing, reads and writes at
// the handle's file pointer set just before, FlushFileBuffers, and LockFileEx / UnlockFileEx.
//
// Paths are UTF-8, so that a table opens in a folder of any name; they reach the system as
// UTF-16. A path whose bytes are not UTF-8 is taken in the ANSI code page, as a caller that
// spells its paths that way has always had them taken.
//
// Windows locks belong to the handle: two handles of one process conflict like two processes.
// A handle's file pointer is its own too; each handle serves one table, which one thread uses
// at a time.
#ifdef _WIN32

#include "cbase/file.h"

#include <windows.h>

#include <string>

namespace {

int FileCode(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return CB_FILE_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return CB_FILE_ACCESS;
    case ERROR_SHARING_VIOLATION: return CB_FILE_IN_USE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return CB_FILE_FULL;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING: return CB_FILE_LOCKED;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return CB_FILE_BAD_ARG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return CB_FILE_NO_MEMORY;
    default: return CB_FILE_IO;
    }
}

HANDLE H(void* h) { return static_cast<HANDLE>(h); }

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

// Reads and writes go through the file pointer rather than an OVERLAPPED offset: a call with
// an OVERLAPPED also queues a completion notice, which under Wine costs a round trip to the
// server on every read, and a walk through a table reads once or twice per record.
bool Seek(void* h, uint64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(H(h), li, nullptr, FILE_BEGIN) != 0;
}

// The path in UTF-16: from UTF-8, else from the ANSI code page. Empty when neither reads it.
std::wstring WidePath(const char* path) {
    for (UINT codePage : {CP_UTF8, CP_ACP}) {
        DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(codePage, flags, path, -1, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        if (MultiByteToWideChar(codePage, flags, path, -1, &wide[0], n) != n) continue;
        wide.resize(static_cast<size_t>(n) - 1);
        return wide;
    }
    return std::wstring();
}

int WinOpen(void*, const char* path, int mode, void** handle) {
    DWORD access = mode == CB_OPEN_READ ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = mode == CB_OPEN_CREATE ? CREATE_ALWAYS : OPEN_EXISTING;
    std::wstring wide = path ? WidePath(path) : std::wstring();
    if (wide.empty()) return CB_FILE_NOT_FOUND;
    HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileCode(GetLastError());
    *handle = h;
    return CB_FILE_OK;
}

int WinClose(void*, void* h) { return CloseHandle(H(h)) ? CB_FILE_OK : FileCode(GetLastError()); }

int WinRead(void*, void* h, uint64_t offset, void* buf, size_t len, size_t* got) {
    size_t done = 0;
    while (done < len) {
        DWORD want = static_cast<DWORD>(len - done > 0x40000000u ? 0x40000000u : len - done);
        DWORD n = 0;
        if (!Seek(h, offset + done) || !ReadFile(H(h), static_cast<char*>(buf) + done, want, &n, nullptr)) {
            DWORD err = GetLastError();
            if (err == ERROR_HANDLE_EOF) break;
            *got = done;
            return FileCode(err);
        }
        if (n == 0) break;
        done += n;
    }
    *got = done;
    return CB_FILE_OK;
}

int WinWrite(void*, void* h, uint64_t offset, const void* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        DWORD want = static_cast<DWORD>(len - done > 0x40000000u ? 0x40000000u : len - done);
        DWORD n = 0;
        if (!Seek(h, offset + done) ||
            !WriteFile(H(h), static_cast<const char*>(buf) + done, want, &n, nullptr))
            return FileCode(GetLastError());
        if (n == 0) return CB_FILE_FULL;
        done += n;
    }
    return CB_FILE_OK;
}

int WinSize(void*, void* h, uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(H(h), &li)) return FileCode(GetLastError());
    *size = static_cast<uint64_t>(li.QuadPart);
    return CB_FILE_OK;
}

int WinTruncate(void*, void* h, uint64_t size) {
    if (!Seek(h, size) || !SetEndOfFile(H(h))) return FileCode(GetLastError());
    return CB_FILE_OK;
}

int WinSync(void*, void* h) { return FlushFileBuffers(H(h)) ? CB_FILE_OK : FileCode(GetLastError()); }

int WinLock(void*, void* h, uint64_t offset, uint64_t len, int wait) {
    OVERLAPPED ov = At(offset);
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(H(h), flags, 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32),
                    &ov))
        return FileCode(GetLastError());
    return CB_FILE_OK;
}

int WinUnlock(void*, void* h, uint64_t offset, uint64_t len) {
    OVERLAPPED ov = At(offset);
    if (!UnlockFileEx(H(h), 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32), &ov))
        return FileCode(GetLastError());
    return CB_FILE_OK;
}

// MoveFileExW replaces the file in one step; write-through returns only once the switch is on
// the disk. A file that another handle holds open cannot be replaced (CB_FILE_ACCESS, or
// CB_FILE_IN_USE for the new file).
int WinReplace(void*, const char* from, const char* to) {
    std::wstring wideFrom = WidePath(from), wideTo = WidePath(to);
    if (wideFrom.empty() || wideTo.empty()) return CB_FILE_NOT_FOUND;
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return FileCode(GetLastError());
    return CB_FILE_OK;
}

// NTFS journals its folder entries: a synced new file keeps its name, so no folder hook.
const cb_file_hooks kWinHooks = {nullptr,     WinOpen, WinClose, WinRead,   WinWrite, WinSize,
                                 WinTruncate, WinSync, WinLock,  WinUnlock, nullptr,  WinReplace};

} // namespace

extern "C" const cb_file_hooks* cb_file_platform_hooks(void) { return &kWinHooks; }

#endif
