/*
 * Translates errno values into Windows error codes. FromErrno is a plain table; FromErrnoForPath
 * adds a look at the file system where ENOENT alone does not say enough.
 */
#include "platform/host/errno_map.h"

#include <sys/stat.h>

#include <cerrno>

namespace kyt::os::host {

WinError FromErrno(int error) {
    switch (error) {
        case 0:
            return kErrorSuccess;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        // Windows answers an attempt to open a folder as a file with access denied, so EISDIR
        // belongs here.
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
        case EEXIST:
            return kErrorFileExists;
        case EINVAL:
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
        default:
            // An errno without a case becomes a general failure, so success comes only from 0.
            return kErrorGenFailure;
    }
}

// ENOENT means that the file or some folder above it is missing; the parent tells which. For
// "/a/b/c.txt" it is "/a/b" that is examined.
WinError FromErrnoForPath(int error, const std::string& hostPath) {
    if (error != ENOENT) {
        return FromErrno(error);
    }
    std::string::size_type slash = hostPath.find_last_of('/');
    // For "/x" the slash is at 0 and substr would give an empty path, which stat rejects, so the
    // root is named outright.
    std::string parent = slash == std::string::npos || slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st {};
    bool parentIsFolder = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return parentIsFolder ? kErrorFileNotFound : kErrorPathNotFound;
}

}  // namespace kyt::os::host
