#include "device/HidPlatform.h"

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
            error.kind = HidError::Kind::Unsupported;
            break;
        case ENODEV:
        case ENXIO:
        case ENOENT:
        case ESHUTDOWN:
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
