// The portable half of the file layer: the File wrapper over the hooks, with its error texts.
#include "cbase/file.h"

#include <cstdlib>
#include <cstring>

namespace cbase {

namespace {

// 64 MB a file on a 32-bit build: a program's few tables then take a few hundred MB of address
// space at most. A 64-bit build maps whole files.
constexpr uint64_t kDefaultWindow = sizeof(void*) < 8 ? uint64_t(64) << 20 : uint64_t(1) << 40;
uint64_t g_window = kDefaultWindow;

} // namespace

// On by default; CBASE_MAP=0 turns views off. On Windows a view of a file, in any process, makes
// every cut of it fail (ERROR_USER_MAPPED_FILE) and keeps another program from emptying or
// replacing it: the engine's own cuts then keep the length (see Dbf::CutAfter and
// Cdx::CutAfterLayout), and other programs write such a file in place.
bool MappingAllowed() {
    static const bool allowed = [] {
        const char* v = std::getenv("CBASE_MAP");
        return v == nullptr || std::strcmp(v, "0") != 0;
    }();
    return allowed;
}

uint64_t MapWindow() { return g_window; }
void SetMapWindow(uint64_t bytes) { g_window = bytes != 0 ? bytes : kDefaultWindow; }

// Turns a hook's result code into the words File::Error puts in a message. CB_FILE_IO has no case
// of its own and shares the default text with codes a custom hook table might invent.
const char* FileErrorText(int fileCode) {
    switch (fileCode) {
    case CB_FILE_OK: return "no error";
    case CB_FILE_NOT_FOUND: return "the file does not exist";
    case CB_FILE_ACCESS: return "access is denied";
    case CB_FILE_FULL: return "the disk is full";
    case CB_FILE_LOCKED: return "the file is locked by another user";
    case CB_FILE_IN_USE: return "the file is in use by another program";
    case CB_FILE_BAD_ARG: return "the position is out of range";
    case CB_FILE_NO_MEMORY: return "out of memory";
    default: return "an input/output error occurred";
    }
}

// Out of memory gives no cause because File::Error already reports it under CB_E_MEMORY. A bad
// argument falls to the default and counts as an input/output failure.
int FileErrorCause(int fileCode) {
    switch (fileCode) {
    case CB_FILE_OK:
    case CB_FILE_NO_MEMORY: return CB_CAUSE_NONE;
    case CB_FILE_NOT_FOUND: return CB_CAUSE_MISSING;
    case CB_FILE_ACCESS: return CB_CAUSE_DENIED;
    case CB_FILE_FULL: return CB_CAUSE_FULL;
    case CB_FILE_LOCKED: return CB_CAUSE_LOCKED;
    case CB_FILE_IN_USE: return CB_CAUSE_IN_USE;
    default: return CB_CAUSE_IO;
    }
}

// Both slash kinds and the drive colon count on every platform: "C:\data\UNIT.DBF" and
// "C:UNIT.DBF" both give "UNIT.DBF". A path that ends in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

Status File::Error(int code, int fileCode, const std::string& doing) const {
    std::string reason = FileErrorText(fileCode);
    if (!doing.empty()) reason = doing + ": " + reason;
    return Fail(fileCode == CB_FILE_NO_MEMORY ? CB_E_MEMORY : code, FileErrorCause(fileCode), *this, reason);
}

Status File::Open(const cb_file_hooks* hooks, const std::string& path, int mode) {
    Close();
    hooks_ = hooks;
    path_ = path;
    name_ = BaseName(path);
    mode_ = mode;
    dirty_ = false;
    void* h = nullptr;
    int rc = hooks_->open(hooks_->ctx, path.c_str(), mode, &h);
    if (rc != CB_FILE_OK || h == nullptr)
        return Error(mode == CB_OPEN_CREATE ? CB_E_CREATE : CB_E_OPEN, rc ? rc : CB_FILE_IO, "");
    handle_ = h;
    mappable_ = hooks_->map != nullptr && hooks_->unmap != nullptr && MappingAllowed();
    Map();
    return Ok();
}

void File::Unmap() {
    if (view_ != nullptr) hooks_->unmap(hooks_->ctx, handle_, view_, viewLen_);
    view_ = nullptr;
    viewLen_ = known_ = 0;
}

// A file that cannot be mapped is read through the hooks, as is an empty one (which nothing
// maps) until it has grown.
void File::Map() {
    Unmap();
    uint64_t size = 0;
    if (!mappable_ || hooks_->size(hooks_->ctx, handle_, &size) != CB_FILE_OK || size == 0) return;
    uint64_t len = size < MapWindow() ? size : MapWindow();
    if (len != static_cast<size_t>(len)) return;
    const void* view = nullptr;
    int rc = hooks_->map(hooks_->ctx, handle_, len, &view);
    if (rc != CB_FILE_OK || view == nullptr) {
        // A file the platform will not map (on a network share) never will be.
        if (rc == CB_FILE_BAD_ARG) mappable_ = false;
        return;
    }
    view_ = static_cast<const uint8_t*>(view);
    viewLen_ = known_ = len;
}

// Growth by a few records does not make the view again at every read of a new one: the tail is
// read through the hooks until it is an eighth of the view (at least 64 KB).
void File::Reached(uint64_t end) {
    if (view_ != nullptr && end <= viewLen_) {
        if (end > known_) known_ = end;
        return;
    }
    if (!mappable_ || viewLen_ >= MapWindow()) return;
    uint64_t slack = viewLen_ / 8 > 65536 ? viewLen_ / 8 : 65536;
    if (end >= viewLen_ + slack) Map();
}

Status File::Close() {
    if (handle_ == nullptr) return Ok();
    Unmap();
    mappable_ = false;
    int rc = hooks_->close(hooks_->ctx, handle_);
    handle_ = nullptr;
    if (rc != CB_FILE_OK) return Error(CB_E_WRITE, rc, "close");
    return Ok();
}

Status File::Read(uint64_t offset, void* buf, size_t len, size_t* got) {
    *got = 0;
    if (len == 0) return Ok();
    if (ReadFromView(offset, buf, len)) {
        *got = len;
        return Ok();
    }
    int rc = hooks_->read(hooks_->ctx, handle_, offset, buf, len, got);
    if (rc != CB_FILE_OK) return Error(CB_E_READ, rc, "read");
    if (*got > len) *got = len;
    if (mappable_ && *got > 0) Reached(offset + *got);
    return Ok();
}

bool File::ReadFromView(uint64_t offset, void* buf, size_t len) {
    if (view_ == nullptr || offset > known_ || len > known_ - offset) return false;
    if (CopyFromView(buf, view_ + offset, len)) return true;
    // Cut under the view by another handle: read through the hooks, and map it afresh.
    Map();
    return false;
}

Status File::ReadExactUnmapped(uint64_t offset, void* buf, size_t len, const char* what) {
    size_t got = 0;
    int rc = len == 0 ? CB_FILE_OK : hooks_->read(hooks_->ctx, handle_, offset, buf, len, &got);
    if (rc != CB_FILE_OK) return Error(CB_E_READ, rc, "read");
    if (got < len)
        return Fail(CB_E_READ, CB_CAUSE_DAMAGED, *this, std::string(what) + " lies past the end of the file");
    return Ok();
}

Status File::ReadExact(uint64_t offset, void* buf, size_t len, const char* what) {
    size_t got = 0;
    CB_TRY(Read(offset, buf, len, &got));
    if (got != len)
        return Fail(CB_E_READ, CB_CAUSE_DAMAGED, *this, std::string(what) + " lies past the end of the file");
    return Ok();
}

Status File::Write(uint64_t offset, const void* buf, size_t len) {
    if (mode_ == CB_OPEN_READ)
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, *this, "the file is open read-only");
    if (len == 0) return Ok();
    dirty_ = true;
    int rc = hooks_->write(hooks_->ctx, handle_, offset, buf, len);
    if (rc != CB_FILE_OK) return Error(CB_E_WRITE, rc, "write");
    if (mappable_) Reached(offset + len);
    return Ok();
}

Status File::Size(uint64_t* size) {
    *size = 0;
    int rc = hooks_->size(hooks_->ctx, handle_, size);
    if (rc != CB_FILE_OK) return Error(CB_E_READ, rc, "size");
    // What the file holds now bounds what is read from the view (another handle may have cut it).
    if (view_ != nullptr) known_ = *size < viewLen_ ? *size : viewLen_;
    if (mappable_) Reached(*size);
    return Ok();
}

Status File::Truncate(uint64_t size) {
    if (mode_ == CB_OPEN_READ)
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, *this, "the file is open read-only");
    dirty_ = true;
    // Windows refuses to cut a file that a view of this handle covers (ERROR_USER_MAPPED_FILE),
    // and one that another handle's view covers too: that refusal is CB_FILE_IN_USE.
    bool mapped = view_ != nullptr;
    Unmap();
    int rc = hooks_->truncate(hooks_->ctx, handle_, size);
    if (mapped) Map();
    if (rc != CB_FILE_OK) return Error(CB_E_WRITE, rc, "resize");
    return Ok();
}

Status File::SyncIfDirty() {
    if (!dirty_ || handle_ == nullptr) return Ok();
    int rc = hooks_->sync(hooks_->ctx, handle_);
    if (rc != CB_FILE_OK) return Error(CB_E_WRITE, rc, "sync");
    // Cleared only after a successful sync, so a failed one is tried again by the next call.
    dirty_ = false;
    return Ok();
}

Status File::SyncFolder() {
    if (handle_ == nullptr || hooks_->sync_folder == nullptr) return Ok();
    int rc = hooks_->sync_folder(hooks_->ctx, path_.c_str());
    if (rc != CB_FILE_OK) return Error(CB_E_WRITE, rc, "sync of its folder");
    return Ok();
}

Status File::CloseNew(bool sync) {
    Status st = sync ? SyncIfDirty() : Ok();
    if (st.ok() && sync) st = SyncFolder();
    // The file is closed even when a sync failed, and the first error is the one returned.
    Status c = Close();
    return st.ok() ? c : st;
}

Status ReplaceFile(const cb_file_hooks* hooks, const std::string& from, const std::string& to, int part) {
    if (hooks->replace == nullptr)
        return InPart(part, Fail(CB_E_UNSUPPORTED, BaseName(to), "the file layer cannot replace a file"));
    int rc = hooks->replace(hooks->ctx, from.c_str(), to.c_str());
    if (rc == CB_FILE_OK) return Ok();
    std::string reason = std::string("replace by ") + BaseName(from) + ": " + FileErrorText(rc);
    if (rc == CB_FILE_ACCESS || rc == CB_FILE_IN_USE)
        reason += " (Windows replaces no file that another program holds open)";
    return InPart(part, Fail(CB_E_WRITE, FileErrorCause(rc), BaseName(to), reason));
}

Status File::Lock(uint64_t offset, uint64_t len, bool wait) {
    int rc = hooks_->lock(hooks_->ctx, handle_, offset, len, wait ? 1 : 0);
    if (rc != CB_FILE_OK) return Error(CB_E_LOCK, rc, "lock");
    return Ok();
}

Status File::Unlock(uint64_t offset, uint64_t len) {
    int rc = hooks_->unlock(hooks_->ctx, handle_, offset, len);
    if (rc != CB_FILE_OK) return Error(CB_E_LOCK, rc, "unlock");
    return Ok();
}

} // namespace cbase
