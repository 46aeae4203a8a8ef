// The file layer on Windows: CreateFileW shared for reading and writing, reads and writes at
// the handle's file pointer set just before, FlushFileBuffers, and LockFileEx / UnlockFileEx.
//
// Paths are UTF-8, so that a table opens in a folder of any name; they reach the system as
// UTF-16. A path whose bytes are not UTF-8 is taken in the ANSI code page, as a caller that
// spells its paths that way has always had them taken.
//
// A file on a local drive is also read through a read-only view (CreateFileMapping and
// MapViewOfFile), which the system keeps coherent with ReadFile and WriteFile on local files. A
// file on a network share (a UNC path, or a drive GetDriveType calls remote) is not mapped: views
// there are not kept coherent with other machines' writes. The drive is told at the open.
//
// Windows locks belong to the handle: two handles of one process conflict like two processes.
// A handle's file pointer is its own too; each handle serves one table, which one thread uses
// at a time.
#ifdef _WIN32

#include "cbase/file.h"

#include <windows.h>

#include <cstring>
#include <new>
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
    case ERROR_SHARING_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return CB_FILE_IN_USE; // a cut under another handle's view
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

// One open file: its handle, and whether it lies on a drive whose views are coherent.
struct WinFile {
    HANDLE h;
    bool local;
};

HANDLE H(void* h) { return static_cast<WinFile*>(h)->h; }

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

unsigned SystemDriveType(const wchar_t* root) { return GetDriveTypeW(root); }

cbase::DriveTypeProbe g_driveType = SystemDriveType;

bool Slash(wchar_t c) { return c == L'\\' || c == L'/'; }

} // namespace

namespace cbase {

// Whether the file at a full path lies on a local drive: not a UNC path (\\server\share,
// \\?\UNC\server\share), and its drive's type neither remote nor unknown.
bool LocalPath(const std::wstring& full) {
    std::wstring p = full;
    if (p.compare(0, 4, L"\\\\?\\") == 0 || p.compare(0, 4, L"\\\\.\\") == 0) p = p.substr(4);
    if (p.size() >= 2 && Slash(p[0]) && Slash(p[1])) return false;
    if (p.compare(0, 4, L"UNC\\") == 0) return false;
    if (p.size() < 2 || p[1] != L':') return false;
    wchar_t root[] = {p[0], L':', L'\\', 0};
    unsigned type = g_driveType(root);
    return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK || type == DRIVE_CDROM;
}

} // namespace cbase

namespace {

bool LocalFile(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    if (got == 0 || got >= n) return false;
    full.resize(got);
    return cbase::LocalPath(full);
}

int WinOpen(void*, const char* path, int mode, void** handle) {
    DWORD access = mode == CB_OPEN_READ ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = mode == CB_OPEN_CREATE ? CREATE_ALWAYS : OPEN_EXISTING;
    std::wstring wide = path ? WidePath(path) : std::wstring();
    if (wide.empty()) return CB_FILE_NOT_FOUND;
    HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileCode(GetLastError());
    WinFile* f = new (std::nothrow) WinFile{h, LocalFile(wide)};
    if (f == nullptr) {
        CloseHandle(h);
        return CB_FILE_NO_MEMORY;
    }
    *handle = f;
    return CB_FILE_OK;
}

int WinClose(void*, void* h) {
    int rc = CloseHandle(H(h)) ? CB_FILE_OK : FileCode(GetLastError());
    delete static_cast<WinFile*>(h);
    return rc;
}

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

// The mapping object is closed at once: the view keeps what it needs of it.
int WinMap(void*, void* h, uint64_t len, const void** view) {
    if (!static_cast<WinFile*>(h)->local) return CB_FILE_BAD_ARG;
    HANDLE m = CreateFileMappingW(H(h), nullptr, PAGE_READONLY, static_cast<DWORD>(len >> 32),
                                  static_cast<DWORD>(len & 0xFFFFFFFFu), nullptr);
    if (m == nullptr) return FileCode(GetLastError());
    void* p = MapViewOfFile(m, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(len));
    DWORD err = GetLastError();
    CloseHandle(m);
    if (p == nullptr) return FileCode(err);
    *view = p;
    return CB_FILE_OK;
}

int WinUnmap(void*, void*, const void* view, uint64_t) {
    return UnmapViewOfFile(view) ? CB_FILE_OK : FileCode(GetLastError());
}

// NTFS journals its folder entries: a synced new file keeps its name, so no folder hook.
const cb_file_hooks kWinHooks = {nullptr, WinOpen, WinClose,  WinRead, WinWrite, WinSize,  WinTruncate,
                                 WinSync, WinLock, WinUnlock, nullptr, WinMap,   WinUnmap, WinReplace};

} // namespace

namespace cbase {

void SetDriveTypeProbe(DriveTypeProbe probe) { g_driveType = probe != nullptr ? probe : SystemDriveType; }

// A file on a local drive cannot be cut under a view (SetEndOfFile refuses), so a copy from one
// always finds its bytes.
bool CopyFromView(void* out, const void* from, size_t len) {
    std::memcpy(out, from, len);
    return true;
}

} // namespace cbase

extern "C" const cb_file_hooks* cb_file_platform_hooks(void) { return &kWinHooks; }

#endif
