/*
 * Turns errno values into WinError codes, looking at the parent folder when a path was not found.
 */
#include "platform/host/machine/errno_map.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/host/base/win_errno.h"

namespace kyt::os::host {

WinError FromErrno(int error) {
    return kyt::host::WinErrorFromErrno(error);
}

WinError FromErrnoForPath(int error, const std::string& hostPath) {
    if (error != ENOENT) {
        return FromErrno(error);
    }
    std::string::size_type slash = hostPath.find_last_of('/');
    // For /a/b the parent is /a; for /a it is /, since cutting at slash 0 would leave nothing.
    std::string parent = slash == std::string::npos || slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st {};
    bool parentIsFolder = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return parentIsFolder ? kErrorFileNotFound : kErrorPathNotFound;
}

}  // namespace kyt::os::host
