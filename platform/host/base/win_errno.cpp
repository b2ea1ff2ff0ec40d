/*
 * Maps errno values to Windows codes through one switch, in which several values may share a code
 * and anything unlisted becomes a general failure.
 */
#include "platform/host/base/win_errno.h"

#include <cerrno>

// Header-only constants: no link dependency on the seam.
#include "platform/errors.h"

namespace kyt::host {

std::uint32_t WinErrorFromErrno(int error) {
    using namespace kyt::os;
    switch (error) {
        case 0:
            return kErrorSuccess;
        // ENOENT also covers a missing folder in the middle of a path. The errno alone cannot tell
        // the two apart, so both give the file code.
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        // Windows refuses with access denied when a folder is opened as if it were a plain file,
        // hence its place beside the permission errors.
        case EISDIR:
            return kErrorAccessDenied;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        case EROFS:
            return kErrorWriteProtect;
        case EAGAIN:
        case ETXTBSY:  // writing the image of a running program
            return kErrorSharingViolation;
        // This is the code for a file that is already there, which Windows keeps apart from
        // ERROR_ALREADY_EXISTS.
        case EEXIST:
            return kErrorFileExists;
        case EINVAL:
        case ESRCH:
        case E2BIG:
            return kErrorInvalidParameter;
        case ENOSPC:
        case EDQUOT:
            return kErrorDiskFull;
        case ENAMETOOLONG:
            return kErrorFilenameExcedRange;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EBUSY:
            return kErrorBusy;
        case EBADF:
            return kErrorInvalidHandle;
        case ENOSYS:
        case EOPNOTSUPP:
            return kErrorNotSupported;
        case ENOEXEC:
            return kErrorBadExeFormat;
        default:
            return kErrorGenFailure;
    }
}

}  // namespace kyt::host
