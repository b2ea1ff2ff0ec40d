/*
 * Moves whole byte runs over a socket without blocking inside send or recv. Each transfer is tried
 * at once, and poll is used only when the socket would block, for no longer than the time left.
 * The deadline is fixed when a public call begins, so many small pieces share one time limit.
 */
#include "kit/host/automation/ui_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace kyt::kit::host {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` until the deadline; false when it passed or the wait failed.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // The time left is worked out anew on each pass, so a signal that interrupts poll does not
        // lengthen the wait. It is cut to whole milliseconds: 0.6 ms counts as none.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int rc = poll(&entry, 1, static_cast<int>(left.count()));
        // Ready can also mean an error or a hang-up; the next send or recv then reports it.
        if (rc > 0) {
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Tries the transfer first and waits only when it would block: a socket may accept a send
// while poll() does not yet report it writable.
bool ReceiveExact(int fd, char* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        } else if (got == 0) {
            // Zero means the peer closed its side before all the bytes came.
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd, POLLIN, deadline)) {
                return false;
            }
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SendUiBytes(int fd, const std::string& bytes, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE could
        // end the process.
        const ssize_t sent = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) {
                return false;
            }
        } else if (sent == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool ReceiveUiFrame(int fd, UiFrameKind kind, int timeoutMs, std::string& payload) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char head[kUiHeaderSize];
    UiHeader header;
    if (!ReceiveExact(fd, reinterpret_cast<char*>(head), sizeof head, deadline) ||
        !ParseUiHeader(head, sizeof head, header) || header.kind != kind) {
        return false;
    }
    // The size has passed the limit for its kind, so a header cannot ask for more memory than
    // that. The header and the payload share one deadline.
    payload.assign(header.payloadSize, '\0');
    return ReceiveExact(fd, payload.data(), payload.size(), deadline);
}

}  // namespace kyt::kit::host
