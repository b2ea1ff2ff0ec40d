/*
 * Translates errno values into Windows error codes; several values share one code, so the result
 * cannot be turned back into the errno.
 */
#include "platform/host/process/win_error.h"

#include <cerrno>

namespace kyt::host {

uint32_t WinErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return kErrorSuccess;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return kErrorAccessDenied;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        case EBUSY:
        // Linux gives ETXTBSY when a running program's file is opened for writing.
        case ETXTBSY:
            return kErrorSharingViolation;
        case EINVAL:
        case ESRCH:
        case E2BIG:
            return kErrorInvalidParameter;
        case ENOEXEC:
            return kErrorBadExeFormat;
        case ENAMETOOLONG:
            return kErrorFilenameTooLong;
        // Unlisted values become a general failure and never look like success.
        default:
            return kErrorGenFailure;
    }
}

}  // namespace kyt::host
