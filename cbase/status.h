// The result of an engine operation below the C API: success, or an error code (CB_E_*) with
// the file it concerns (its name and which of the table's files it is) and a readable reason.
// The C API turns it into the context's error text "<file>: <operation>: <reason>" and part.
// Every call returns one, so its numbers fit in eight bytes.
#ifndef CBASE_STATUS_H
#define CBASE_STATUS_H

#include <cstdint>
#include <string>
#include <utility>

#include "cbase/cbase.h"

namespace cbase {

struct Status {
    int code = 0;       // 0, or a CB_E_* error
    int16_t cause = 0;  // CB_CAUSE_*: what about the file made it fail, CB_CAUSE_NONE when not the file
    int16_t part = 0;   // CB_PART_*: which of the table's files it concerns, CB_PART_NONE when none
    std::string file;   // the file's name as shown to the user ("UNIT.CDX"), may be empty
    std::string reason; // what went wrong, lower case, no final period

    bool ok() const { return code == 0; }
    explicit operator bool() const { return code == 0; }
};

inline Status Ok() { return Status(); }

// An open for writing that failed so: the file may still open for reading (a read-only file,
// or one another program holds open and lets others only read).
inline bool OpenForReading(const Status& st) {
    return st.code == CB_E_OPEN && (st.cause == CB_CAUSE_DENIED || st.cause == CB_CAUSE_IN_USE);
}

// The cause a code implies when the failing site names none: the damage codes say that the
// file's contents are not what its format requires.
inline int CauseOf(int code) {
    return code == CB_E_DATA || code == CB_E_INDEX || code == CB_E_MEMO ? CB_CAUSE_DAMAGED : CB_CAUSE_NONE;
}

// A failure that names a file only for its message, not as the file it concerns (a bad argument,
// no field of that name): its part is CB_PART_NONE. File.h has the overloads for a failure of
// one of the table's files, which carry its part.
inline Status Fail(int code, int cause, std::string file, std::string reason) {
    Status s;
    s.code = code;
    s.cause = static_cast<int16_t>(cause);
    s.file = std::move(file);
    s.reason = std::move(reason);
    return s;
}

inline Status Fail(int code, std::string file, std::string reason) {
    return Fail(code, CauseOf(code), std::move(file), std::move(reason));
}

// The status with its part set: a failure about a file that is not open (a companion's path).
inline Status InPart(int part, Status st) {
    st.part = static_cast<int16_t>(part);
    return st;
}

// Returns from the calling function when an expression gives an error Status.
#define CB_TRY(expr)                                                                                         \
    do {                                                                                                     \
        ::cbase::Status cb_try_status_ = (expr);                                                             \
        if (!cb_try_status_.ok()) return cb_try_status_;                                                     \
    } while (0)

} // namespace cbase

#endif
