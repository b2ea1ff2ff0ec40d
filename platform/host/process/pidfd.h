// pidfd system calls. Debian's glibc 2.36 header lacks C linkage for C++, so they are
// called directly.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace kyt::host {

inline int PidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

inline int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// True once the process has ended; waits up to `timeoutMs` (-1: without end).
inline bool PidfdEnded(int pidfd, int timeoutMs) {
    pollfd entry{pidfd, POLLIN, 0};
    int rc;
    do {
        rc = poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

}  // namespace kyt::host
