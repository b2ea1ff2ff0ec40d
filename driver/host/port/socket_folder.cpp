/*
 * Prepares the private folder that a port's socket file is created in, making missing parents
 * first and then checking what is really there.
 */
#include "driver/host/port/socket_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kyt::hostport {
namespace {

bool MakeFolders(const std::string& folder, mode_t lastMode) {
    // Starting the search at 1 skips the root slash; for "/a/b/c" it makes "/a" and "/a/b", and
    // the last folder follows below with its own mode.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        if (mkdir(folder.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return mkdir(folder.c_str(), lastMode) == 0 || errno == EEXIST;
}

}  // namespace

bool PrepareSocketFolder(const std::string& socketPath) {
    const std::size_t slash = socketPath.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        errno = EINVAL;
        return false;
    }
    const std::string folder = socketPath.substr(0, slash);
    if (!MakeFolders(folder, 0700)) {
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below.
    if (lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    return (info.st_mode & 07777) == 0700 || chmod(folder.c_str(), 0700) == 0;
}

}  // namespace kyt::hostport
