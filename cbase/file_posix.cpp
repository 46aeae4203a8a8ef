// The file layer on POSIX systems: pread/pwrite, fsync, fcntl byte-range locks, and read-only
// shared maps (mmap MAP_SHARED), which the page cache keeps coherent with every write.
//
// A map reaches past the file's end when another process cuts the file under it: touching those
// pages raises SIGBUS. Copies from a view therefore run under a guard (CopyFromView): the signal
// at an address of the copy in flight jumps back out of the copy, which then reports that the
// bytes are gone; any other SIGBUS goes on to the handler that was there before.
//
// Locks are open-file-description locks (F_OFD_SETLK) where the system has them: they belong
// to the handle, so two handles of one process conflict like two processes do, and closing one
// handle does not drop the locks of another (classic fcntl locks do both wrong).
#ifndef _WIN32

#include "cbase/file.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// The descriptor is boxed on the heap because 0 is a valid descriptor, and as a bare pointer value
// it would look like the null that File takes for a closed file.
struct PosixFile {
    int fd;
};

// Maps errno to a CB_FILE_* code. Callers must pass errno before another call can change it.
int FileCode(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return CB_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return CB_FILE_ACCESS;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return CB_FILE_FULL;
    case EAGAIN:
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, as a duplicate case label would not compile.
    case EWOULDBLOCK:
#endif
    case EDEADLK: return CB_FILE_LOCKED;
    case EINVAL:
    case EOVERFLOW: return CB_FILE_BAD_ARG;
    case ENOMEM: return CB_FILE_NO_MEMORY;
    default: return CB_FILE_IO;
    }
}

int Fd(void* h) { return static_cast<PosixFile*>(h)->fd; }

int PosixOpen(void*, const char* path, int mode, void** handle) {
    int flags = O_CLOEXEC;
    if (mode == CB_OPEN_READ)
        flags |= O_RDONLY;
    else if (mode == CB_OPEN_WRITE)
        flags |= O_RDWR;
    else
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    int fd;
    // A signal can interrupt the open before it finishes, so EINTR means try again rather than
    // failure.
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FileCode(errno);
    struct stat st;
    // open() accepts a directory for reading, so directories are turned away here instead of
    // failing at the first read.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return CB_FILE_ACCESS;
    }
    // The nothrow form turns a failed allocation into a code, so no exception leaves through the C
    // function table. The descriptor must then be closed here, as nobody else knows it.
    PosixFile* f = new (std::nothrow) PosixFile{fd};
    if (f == nullptr) {
        ::close(fd);
        return CB_FILE_NO_MEMORY;
    }
    *handle = f;
    return CB_FILE_OK;
}

int PosixClose(void*, void* h) {
    // The close is not repeated on EINTR: Linux has released the descriptor by then, and its
    // number may already belong to another file.
    int rc = ::close(Fd(h)) == 0 ? CB_FILE_OK : FileCode(errno);
    delete static_cast<PosixFile*>(h);
    return rc;
}

int PosixRead(void*, void* h, uint64_t offset, void* buf, size_t len, size_t* got) {
    size_t done = 0;
    // pread may return less than asked before the end of the file. For 100 bytes at offset 1000, a
    // first result of 60 makes the next call ask for 40 at 1060.
    while (done < len) {
        ssize_t n =
            ::pread(Fd(h), static_cast<char*>(buf) + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return FileCode(errno);
        }
        // Zero bytes means the end of the file, which is a success with a short count.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    *got = done;
    return CB_FILE_OK;
}

int PosixWrite(void*, void* h, uint64_t offset, const void* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(Fd(h), static_cast<const char*>(buf) + done, len - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileCode(errno);
        }
        // No progress without an error is reported as a full disk; going round again could loop
        // forever.
        if (n == 0) return CB_FILE_FULL;
        done += static_cast<size_t>(n);
    }
    return CB_FILE_OK;
}

int PosixSize(void*, void* h, uint64_t* size) {
    struct stat st;
    if (fstat(Fd(h), &st) != 0) return FileCode(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return CB_FILE_OK;
}

int PosixTruncate(void*, void* h, uint64_t size) {
    int rc;
    do {
        rc = ::ftruncate(Fd(h), static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? CB_FILE_OK : FileCode(errno);
}

int PosixSync(void*, void* h) { return ::fsync(Fd(h)) == 0 ? CB_FILE_OK : FileCode(errno); }

// The folder's own fsync makes a new name durable; a folder that cannot be opened for it (some
// network file systems) is left to the system.
int PosixSyncFolder(void*, const char* path) {
    // Finds the folder to sync: "data/UNIT.DBF" gives "data", "/UNIT.DBF" gives "/", and a bare
    // "UNIT.DBF" gives the current folder.
    const char* slash = std::strrchr(path, '/');
    std::string dir = slash == nullptr ? std::string(".")
                      : slash == path  ? std::string("/")
                                       : std::string(path, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return CB_FILE_OK;
    // EINVAL means the file system does not support fsync on a folder, so it counts as done. The
    // result is worked out before the close, which could change errno.
    int rc = ::fsync(fd) == 0 || errno == EINVAL ? CB_FILE_OK : FileCode(errno);
    ::close(fd);
    return rc;
}

// rename() switches the name in one step; the folder's sync then makes the switch durable.
int PosixReplace(void* ctx, const char* from, const char* to) {
    if (::rename(from, to) != 0) return FileCode(errno);
    return PosixSyncFolder(ctx, to);
}

int LockCall(void* h, short type, uint64_t offset, uint64_t len, bool wait) {
    // Zeroing matters beyond tidiness: open-file-description locks require l_pid to be 0, and
    // fcntl refuses them with EINVAL otherwise.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(len);
#ifdef F_OFD_SETLK
    int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
#else
    int cmd = wait ? F_SETLKW : F_SETLK;
#endif
    int rc;
    do {
        // A signal that interrupts a waiting lock only restarts the wait.
        rc = fcntl(Fd(h), cmd, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return CB_FILE_OK;
    if (errno == EBADF) return CB_FILE_ACCESS; // a write lock on a read-only handle
    return FileCode(errno);
}

int PosixLock(void*, void* h, uint64_t offset, uint64_t len, int wait) {
    return LockCall(h, F_WRLCK, offset, len, wait != 0);
}

int PosixUnlock(void*, void* h, uint64_t offset, uint64_t len) {
    // Releasing a range never has to wait for another holder, so the no-wait command is enough.
    return LockCall(h, F_UNLCK, offset, len, false);
}

long long SystemFsType(int fd) {
    struct statfs st;
    if (fstatfs(fd, &st) != 0) return -1;
    return static_cast<long long>(st.f_type);
}

cbase::FsTypeProbe g_fsType = SystemFsType;

// Only a file on a local file system is mapped: a network file system's pages are not kept
// coherent with other machines' writes.
int PosixMap(void*, void* h, uint64_t len, const void** view) {
    long long type = g_fsType(Fd(h));
    if (type < 0 || cbase::NetworkFsType(type)) return CB_FILE_BAD_ARG;
    void* p = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, Fd(h), 0);
    if (p == MAP_FAILED) return FileCode(errno);
    *view = p;
    return CB_FILE_OK;
}

int PosixUnmap(void*, void*, const void* view, uint64_t len) {
    return ::munmap(const_cast<void*>(view), static_cast<size_t>(len)) == 0 ? CB_FILE_OK : FileCode(errno);
}

const cb_file_hooks kPosixHooks = {nullptr,         PosixOpen,     PosixClose, PosixRead,   PosixWrite,
                                   PosixSize,       PosixTruncate, PosixSync,  PosixLock,   PosixUnlock,
                                   PosixSyncFolder, PosixMap,      PosixUnmap, PosixReplace};

// ---- The guard of a copy from a view ----

// The copy in flight on this thread: where to jump back to, and the bytes it reads.
struct Guard {
    sigjmp_buf back;
    const char* from;
    size_t len;
};
thread_local Guard* volatile t_guard = nullptr;
struct sigaction g_previous;

void OnBus(int sig, siginfo_t* info, void* uc) {
    Guard* g = t_guard;
    const char* at = static_cast<const char*>(info->si_addr);
    if (g != nullptr && at >= g->from && at < g->from + g->len) siglongjmp(g->back, 1);
    // Not ours: as the handler before would have had it.
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(sig, info, uc);
    } else if (g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != SIG_DFL) {
        g_previous.sa_handler(sig);
    } else {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

void InstallGuard() {
    struct sigaction sa = {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_previous);
}

} // namespace

namespace cbase {

bool NetworkFsType(long long type) {
    switch (static_cast<unsigned long long>(type) & 0xFFFFFFFFu) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs and other network file systems among them)
    case 0x564C:     // NCP
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x0BD00BD0: // Lustre
    case 0x7461636F: // OCFS2
    case 0x01161970: // GFS2
        return true;
    default: return false;
    }
}

void SetFsTypeProbe(FsTypeProbe probe) { g_fsType = probe != nullptr ? probe : SystemFsType; }

// The jump back restores no signal mask (sigsetjmp's 0): saving it would cost a system call a
// copy, and the handler runs with SIGBUS left open (SA_NODEFER), so nothing needs restoring.
bool CopyFromView(void* out, const void* from, size_t len) {
    static std::once_flag installed;
    std::call_once(installed, InstallGuard);
    Guard g;
    g.from = static_cast<const char*>(from);
    g.len = len;
    if (sigsetjmp(g.back, 0) != 0) {
        t_guard = nullptr;
        return false;
    }
    t_guard = &g;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, len);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}

} // namespace cbase

// The table is a constant with static lifetime, so each File can keep the pointer for as long as
// it likes.
extern "C" const cb_file_hooks* cb_file_platform_hooks(void) { return &kPosixHooks; }

#endif
