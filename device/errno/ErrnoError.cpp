// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/errno/ErrnoError.h"

#include <cerrno>
#include <cstring>

HidError HidErrorFromErrno(int code) {
    HidError error;
    error.code = code;
    error.text = std::strerror(code);
    switch (code) {
        case 0:
            error.kind = HidError::Kind::Other;
            break;
        case ENOSYS:
        case EOPNOTSUPP:
#ifdef EPIPE
        // Linux: an interface without an interrupt OUT endpoint makes hidraw send the report
        // as a SET_REPORT control transfer, which such a device stalls.
        case EPIPE:
#endif
            error.kind = HidError::Kind::Unsupported;
            break;
        case ENODEV:
        case ENXIO:
        case ENOENT:
#ifdef ESHUTDOWN  // not in every C library (Windows' has none)
        case ESHUTDOWN:
#endif
            error.kind = HidError::Kind::Gone;
            break;
        case EACCES:
        case EPERM:
            error.kind = HidError::Kind::Access;
            break;
        default:
            error.kind = HidError::Kind::Other;
            break;
    }
    return error;
}
