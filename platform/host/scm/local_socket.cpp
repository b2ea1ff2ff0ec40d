/*
 * Opens Unix stream sockets by path, checks who is at the other end, and moves whole buffers with
 * a time limit. Listening and connecting share the address building, including the detour for long
 * paths; sending and receiving share the wait on a monotonic deadline. Descriptors that are
 * returned belong to the caller.
 */
#include "platform/host/scm/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kyt::hostscm {
namespace {

// The address of `path`; `folderFd` receives an opened folder when the path is too long.
bool MakeAddress(const std::string& path, sockaddr_un& address, int& folderFd) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string target = path;
    // A path of exactly the field's size is too long as well, since the ending zero byte must fit.
    if (target.size() >= sizeof address.sun_path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return false;
        }
        folderFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            return false;
        }
        // Gives for example "/proc/self/fd/7/name", the slash coming from the cut path. The name
        // resolves only while `folderFd` is open, and a file name that is itself too long still
        // fails.
        target = "/proc/self/fd/" + std::to_string(folderFd) + path.substr(slash);
        if (target.size() >= sizeof address.sun_path) {
            return false;
        }
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    return true;
}

// Keeps the folder open until bind or connect has used the address, then closes it on every return
// path.
class FolderFd {
  public:
    ~FolderFd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    int fd = -1;
};

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool WaitReady(int fd, short events, long long deadline) {
    while (true) {
        // The time left is computed again on each round, so signals that interrupt poll do not
        // stretch the wait. A limit of 0 fails even when the descriptor is ready.
        const long long left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int rc = poll(&entry, 1, static_cast<int>(left));
        if (rc > 0) {
            // Also true for an error or a hangup; the send or recv that follows reports it.
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

int ListenLocal(const std::string& path) {
    sockaddr_un address{};
    FolderFd folder;
    if (!MakeAddress(path, address, folder.fd)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Bind fails when the file already exists, even if its listener is long gone.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int ConnectLocal(const std::string& path) {
    sockaddr_un address{};
    FolderFd folder;
    if (!MakeAddress(path, address, folder.fd)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool PeerAllowed(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, taken when the connection was made, not the peer's
    // own messages. When they cannot be read the peer is refused.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    return peer.uid == geteuid() || peer.uid == 0;
}

bool SendAll(int fd, const void* data, std::size_t size, int timeoutMs) {
    // Set once for the whole buffer, so partial sends share one time limit. After a failure some
    // bytes may already have gone out.
    const long long deadline = NowMs() + timeoutMs;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (!WaitReady(fd, POLLOUT, deadline)) {
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size, int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (!WaitReady(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the peer closed before the buffer was full; that is a failure, and the buffer
        // holds only part of the data.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace kyt::hostscm
