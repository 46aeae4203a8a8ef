// The result of an engine operation below the C API: success, or an error code (CB_E_*) with
// the file it concerns and a readable reason. The C API turns it into the context's error text
// "<file>: <operation>: <reason>".
#ifndef CBASE_STATUS_H
#define CBASE_STATUS_H

#include <string>
#include <utility>

#include "cbase/cbase.h"

namespace cbase {

struct Status {
    int code = 0;       // 0, or a CB_E_* error
    std::string file;   // the file's name as shown to the user ("UNIT.CDX"), may be empty
    std::string reason; // what went wrong, lower case, no final period

    bool ok() const { return code == 0; }
    explicit operator bool() const { return code == 0; }
};

inline Status Ok() { return Status(); }

inline Status Fail(int code, std::string file, std::string reason) {
    Status s;
    s.code = code;
    s.file = std::move(file);
    s.reason = std::move(reason);
    return s;
}

// Returns from the calling function when an expression gives an error Status.
#define CB_TRY(expr)                                                                               \
    do {                                                                                           \
        ::cbase::Status cb_try_status_ = (expr);                                                   \
        if (!cb_try_status_.ok()) return cb_try_status_;                                           \
    } while (0)

} // namespace cbase

#endif
