/* cbase file layer: every byte the engine reads or writes, and every lock it takes, goes through
 * one replaceable table of functions. The platform supplies the default (file_posix.cpp,
 * file_win.cpp); a test supplies its own to fail the Nth write, simulate a full disk or count
 * syncs, usually by forwarding to the platform's table.
 *
 * All offsets are absolute byte offsets; locks are exclusive byte-range locks and may lie beyond
 * the end of the file (FoxPro locks bytes near 2 GB that no file holds). A lock conflicts with
 * locks held through any other handle, in this process or another.
 *
 * Every function returns CB_FILE_OK or a negative CB_FILE_* code. */
#ifndef CBASE_FILE_H
#define CBASE_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "cbase/cbase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The codes lie in a range of their own, apart from the engine's CB_E_* results, so that one
 * cannot be taken for the other. */
#define CB_FILE_OK 0
#define CB_FILE_NOT_FOUND -1001 /* no such file or folder */
#define CB_FILE_ACCESS -1002    /* access denied, or the file is read-only */
#define CB_FILE_FULL -1003      /* no space left on the disk */
#define CB_FILE_IO -1004        /* any other input/output failure */
#define CB_FILE_LOCKED -1005    /* the range is locked through another handle (no-wait locks) */
#define CB_FILE_BAD_ARG -1006   /* an offset or length the platform cannot handle */
#define CB_FILE_NO_MEMORY -1007
#define CB_FILE_IN_USE -1008 /* another program holds the file open without sharing it */

/* Open modes. */
#define CB_OPEN_READ 0   /* existing file, read only */
#define CB_OPEN_WRITE 1  /* existing file, read and write */
#define CB_OPEN_CREATE 2 /* read and write; created, or emptied when it exists */

struct cb_file_hooks {
    void* ctx; /* passed to every function */
    /* Opens path in the given mode, shared with other handles; *handle receives the file. */
    int (*open)(void* ctx, const char* path, int mode, void** handle);
    int (*close)(void* ctx, void* handle);
    /* Reads up to len bytes at offset; *got receives the count (short only at the end). */
    int (*read)(void* ctx, void* handle, uint64_t offset, void* buf, size_t len, size_t* got);
    /* Writes all len bytes at offset, extending the file when needed. */
    int (*write)(void* ctx, void* handle, uint64_t offset, const void* buf, size_t len);
    int (*size)(void* ctx, void* handle, uint64_t* size);
    /* Cuts or extends the file to size bytes. */
    int (*truncate)(void* ctx, void* handle, uint64_t size);
    /* Forces the file's data to the disk. */
    int (*sync)(void* ctx, void* handle);
    /* Takes an exclusive lock on [offset, offset + len). wait nonzero: blocks until the lock is
     * free; zero: CB_FILE_LOCKED at once when another handle holds it. */
    int (*lock)(void* ctx, void* handle, uint64_t offset, uint64_t len, int wait);
    int (*unlock)(void* ctx, void* handle, uint64_t offset, uint64_t len);
    /* Forces the folder entry of the file at path (newly created) to the disk, so that the file
     * itself survives a power cut. NULL, as in tables written before it existed: nothing to do. */
    int (*sync_folder)(void* ctx, const char* path);
    /* Maps the file's first len bytes (no more than it holds) read-only and shared: every write
     * to the file, through any handle of any process, shows in the view at once, as it shows in
     * a read. *view receives the bytes. CB_FILE_BAD_ARG where the file cannot be mapped so (on a
     * network share, whose views are not kept coherent). NULL, as in the hooks of callers and
     * tests that replace the platform's: nothing is mapped and every read goes through read. */
    int (*map)(void* ctx, void* handle, uint64_t len, const void** view);
    /* Ends a view that map gave, of the same len. */
    int (*unmap)(void* ctx, void* handle, const void* view, uint64_t len);
    /* Puts the closed file at from in the place of the file at to (which it replaces when there
     * is one) in one step, and makes the switch durable before it returns: a crash or a power
     * cut at any moment leaves to naming the old file or the new one, never neither. Both lie in
     * one folder. NULL, as in tables written before it existed: the engine replaces no file. */
    int (*replace)(void* ctx, const char* from, const char* to);
};

/* The platform's file functions (its ctx is unused). */
CB_API const struct cb_file_hooks* cb_file_platform_hooks(void);

#ifdef __cplusplus
}

#include <string>

#include "cbase/status.h"

namespace cbase {

// The reason text of a CB_FILE_* code.
const char* FileErrorText(int fileCode);
// The cause (CB_CAUSE_*) a CB_FILE_* code gives a failure.
int FileErrorCause(int fileCode);

// Copies len bytes of a view that the platform's map hook gave. False when they are no longer
// in the file (another handle cut it under the view): nothing is then to be trusted in out.
bool CopyFromView(void* out, const void* from, size_t len);

// Whether files are mapped at all, read once from the environment: CBASE_MAP=0 turns views off,
// so that every read goes through the hooks' read as before views existed.
bool MappingAllowed();

// The most a file maps: a bounded window on a 32-bit build, where address space is scarce;
// bytes past it are read through the hooks' read. 0 restores the default (tests lower it).
uint64_t MapWindow();
void SetMapWindow(uint64_t bytes);

// Tests make a local file look like one on a network share: the query of the file system that
// holds a file, which the platform's map hook asks, is replaced; nullptr restores the system's.
#ifdef _WIN32
// The drive type (DRIVE_*) of a root such as L"C:\\".
using DriveTypeProbe = unsigned (*)(const wchar_t* root);
void SetDriveTypeProbe(DriveTypeProbe probe);
// Whether the file at a full path lies on a local drive, whose views are kept coherent.
bool LocalPath(const std::wstring& full);
#else
// The file system's type (statfs's f_type) of an open file, or -1 when it cannot be told.
using FsTypeProbe = long long (*)(int fd);
void SetFsTypeProbe(FsTypeProbe probe);
// Whether a file system's type is one whose shared views other machines' writes do not reach.
bool NetworkFsType(long long type);
#endif

// One open file: its handle in the hooks, the name that messages show, which of a table's files
// it is (so that its failures say so), and whether it has been written since the last sync (so a
// flush syncs each changed file once).
//
// Where the hooks can map the file, its bytes are read through a shared view of the file (see
// cb_file_hooks' map): what other handles write shows in it at once, so a read from the view
// sees what a read through the hooks would. Writes, syncs and locks go through the hooks as
// ever. Bytes past what the view holds (the window's end, or what the file grew by since it was
// mapped) are read through the hooks, and the view is made again once the file has grown well
// past it. A cut drops the view first (Windows refuses to cut a file under one); a cut that
// another handle's view refuses fails with the cause CB_CAUSE_IN_USE.
class File {
public:
    explicit File(int part = CB_PART_NONE) : part_(part) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    // path: as the platform takes it; name: the file name for messages ("UNIT.DBF").
    Status Open(const cb_file_hooks* hooks, const std::string& path, int mode);
    Status Close();
    bool IsOpen() const { return handle_ != nullptr; }
    bool ReadOnly() const { return mode_ == CB_OPEN_READ; }
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    int Part() const { return part_; }

    // Reads exactly len bytes; a short read is an error naming what was being read.
    Status ReadExact(uint64_t offset, void* buf, size_t len, const char* what);
    // ReadExact through the hooks' read, whatever the view holds.
    Status ReadExactUnmapped(uint64_t offset, void* buf, size_t len, const char* what);
    // Reads up to len bytes; *got receives the count.
    Status Read(uint64_t offset, void* buf, size_t len, size_t* got);
    // Copies len bytes from the view when it holds them all (true); false, having read nothing,
    // where they are to be read through the hooks.
    bool ReadFromView(uint64_t offset, void* buf, size_t len);
    Status Write(uint64_t offset, const void* buf, size_t len);
    Status Size(uint64_t* size);
    Status Truncate(uint64_t size);
    // Syncs when the file was written since the last sync; does nothing otherwise.
    Status SyncIfDirty();
    // Syncs the folder entry of this (newly created) file, where the hooks can.
    Status SyncFolder();
    // Closes a file just created; with sync, its data and then its folder entry go to the disk
    // first.
    Status CloseNew(bool sync);
    Status Lock(uint64_t offset, uint64_t len, bool wait);
    Status Unlock(uint64_t offset, uint64_t len);
    // How many of the file's bytes the view covers (0: none, every read goes through the hooks).
    uint64_t MappedBytes() const { return view_ != nullptr ? viewLen_ : 0; }

private:
    Status Error(int code, int fileCode, const std::string& doing) const;
    // Maps the file as it now stands (up to the window), in place of any earlier view.
    void Map();
    void Unmap();
    // A read through the hooks ended at end: bytes up to there are in the file, and a file grown
    // well past the view is mapped again.
    void Reached(uint64_t end);

    int part_;
    const cb_file_hooks* hooks_ = nullptr;
    void* handle_ = nullptr;
    int mode_ = CB_OPEN_READ;
    std::string path_, name_;
    bool dirty_ = false;
    bool mappable_ = false; // the hooks map, and have not refused this file
    const uint8_t* view_ = nullptr;
    uint64_t viewLen_ = 0; // bytes mapped
    uint64_t known_ = 0;   // bytes of the view the file is known to hold (it may have been cut)
};

// Puts the closed file at from in the place of the file at to (see cb_file_hooks.replace); part
// says which of a table's files a failure names.
Status ReplaceFile(const cb_file_hooks* hooks, const std::string& from, const std::string& to, int part);

// The file name part of a path (after the last '/', '\\' or ':').
std::string BaseName(const std::string& path);

// A failure of an open file: named by it, with its part.
inline Status Fail(int code, int cause, const File& file, std::string reason) {
    return InPart(file.Part(), Fail(code, cause, file.Name(), std::move(reason)));
}
inline Status Fail(int code, const File& file, std::string reason) {
    return Fail(code, CauseOf(code), file, std::move(reason));
}

} // namespace cbase
#endif

#endif
