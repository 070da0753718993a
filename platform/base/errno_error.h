// The last-error code Windows would give for a failed Linux call.
#pragma once

#include <cerrno>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

inline DWORD WinErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return 112L;  // ERROR_DISK_FULL
        case EXDEV: return 17L;    // ERROR_NOT_SAME_DEVICE
        case ENAMETOOLONG:
        case ELOOP: return 123L;   // ERROR_INVALID_NAME
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ETIMEDOUT: return ERROR_TIMEOUT;
        case ENOSYS:
        case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
        default: return ERROR_INVALID_PARAMETER;
    }
}

// Sets the last error from errno and returns FALSE, for one-line failure paths.
inline BOOL FailFromErrno(int error = errno) {
    SetLastError(WinErrorFromErrno(error));
    return FALSE;
}

}  // namespace platform

PLATFORM_PUBLIC_END
