/*
 * Writes go through one retry loop, which the locked append calls once it has opened the file.
 */
#include "platform/host/base/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kyt::host {

bool WriteAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // Interrupted before any byte was taken, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AppendLocked(const std::string& path, std::string_view data) {
    // O_APPEND finds the end at the time of each write, so records added by others while this call
    // waits for the lock are not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // Zeroed l_start and l_len mean from the start to the end of the file, however far it grows.
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Whole file, released by close.
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
    const bool written = WriteAll(fd, data);
    ::close(fd);
    return written;
}

}  // namespace kyt::host
