/*
 * Writes the new contents to a temporary file next to the target and renames it over the path only
 * after a complete write and a successful close.
 */
#include "platform/host/files/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/host/base/fd_io.h"
#include "platform/host/machine/errno_map.h"

namespace kyt::os::host {

WinError ReplaceFile(const std::string& path, std::string_view contents) {
    // Unique per call, so that threads of one process never share a temporary.
    static std::atomic<unsigned> serial{0};
    const std::string temp =
        path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return kErrorWriteFault;
    }
    bool written = kyt::host::WriteAll(fd, contents);
    // The close stands first, so the descriptor is released even after a failed write.
    written = ::close(fd) == 0 && written;
    if (!written) {
        std::remove(temp.c_str());
        return kErrorWriteFault;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved at once, because the remove may change errno.
        const int error = errno;
        std::remove(temp.c_str());
        return FromErrno(error);
    }
    return kErrorSuccess;
}

}  // namespace kyt::os::host
