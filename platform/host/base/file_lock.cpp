/*
 * Owns a descriptor and its flock together, with -1 standing for not held.
 */
#include "platform/host/base/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kyt::host {

ExclusiveFileLock::ExclusiveFileLock(int fd) : fd_(fd) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            // Ends the loop and keeps the destructor from closing the descriptor twice.
            fd_ = -1;
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace kyt::host
