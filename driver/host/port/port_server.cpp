// One thread serves the port: it accepts (and refuses) connections, reads the one
// client's requests without blocking and answers each in order. Only the write of a
// reply waits for the client, and the close of the port wakes that wait too.
#include "driver/host/port/port_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "driver/host/port/request_reader.h"
#include "driver/host/port/socket_folder.h"
#include "platform/host/portwire/port_path.h"
#include "platform/host/portwire/port_wire.h"
#include "platform/host/scm/local_socket.h"

namespace kyt::hostdrv {
namespace {

using hostport::RequestReader;

bool PeerIsRoot(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == 0;
}

class PortServerImpl final : public PortServer {
  public:
    PortServerImpl(int nameLock, int listenFd, int wakeFd, std::string path, ino_t inode,
                   PortCallbacks& callbacks)
        : nameLock_(nameLock),
          listenFd_(listenFd),
          wakeFd_(wakeFd),
          path_(std::move(path)),
          inode_(inode),
          callbacks_(callbacks),
          thread_([this] { Run(); }) {}

    ~PortServerImpl() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
        thread_.join();
        if (clientFd_ >= 0) {
            Disconnect();
        }
        RemoveSocketFile();
        close(listenFd_);
        close(wakeFd_);
        close(nameLock_);  // the name is free again
    }

  private:
    void Run();
    void Accept();
    void ReadClient();
    void Serve();
    bool WriteToClient(const void* data, std::size_t size);
    void Disconnect();
    void RemoveSocketFile();

    const int nameLock_;
    const int listenFd_;
    const int wakeFd_;
    const std::string path_;
    const ino_t inode_;
    PortCallbacks& callbacks_;
    int clientFd_ = -1;
    RequestReader reader_;
    std::vector<std::uint8_t> output_;
    std::thread thread_;  // last: starts once everything above is set
};

void PortServerImpl::Run() {
    while (true) {
        pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {clientFd_, POLLIN, 0}};
        const nfds_t count = clientFd_ >= 0 ? 3 : 2;
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents != 0) {
            Accept();
        }
        if (count == 3 && fds[2].revents != 0 && clientFd_ >= 0) {
            ReadClient();
        }
    }
}

// Windows checks the port's security before its connection count.
void PortServerImpl::Accept() {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    std::uint32_t result = hostport::kGreetAccepted;
    if (!PeerIsRoot(fd)) {
        result = hostport::kGreetAccessDenied;
    } else if (clientFd_ >= 0) {
        result = hostport::kGreetConnectionLimit;
    }
    if (result == hostport::kGreetAccepted) {
        // As the connect callback on Windows: it has run when the client's connect returns.
        clientFd_ = fd;
        reader_.Reset();
        callbacks_.OnConnect();
    }
    const hostport::GreetingFrame greeting = hostport::EncodeGreeting(result);
    // A new socket's buffer always takes the few bytes of a greeting.
    const bool sent = send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                      static_cast<ssize_t>(greeting.size());
    if (result != hostport::kGreetAccepted) {
        close(fd);
    } else if (!sent) {
        Disconnect();
    }
}

void PortServerImpl::ReadClient() {
    while (clientFd_ >= 0) {
        const RequestReader::Room room = reader_.NextRoom();
        const ssize_t got = recv(clientFd_, room.data, room.size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            Disconnect();
            return;
        }
        const RequestReader::State state = reader_.Commit(static_cast<std::size_t>(got));
        if (state == RequestReader::State::kMalformed) {
            Disconnect();
        } else if (state == RequestReader::State::kComplete) {
            Serve();
            reader_.Reset();
        }
    }
}

void PortServerImpl::Serve() {
    const hostport::RequestHeader& request = reader_.Header();
    const std::uint32_t capacity = request.outputCapacity;
    if (output_.size() < capacity) {
        output_.resize(capacity);
    }
    if (capacity != 0) {
        std::memset(output_.data(), 0, capacity);
    }
    std::uint32_t returned = 0;
    bool touched = false;
    const std::uint32_t status = callbacks_.OnMessage(
        request.inputLength != 0 ? reader_.Input() : nullptr, request.inputLength,
        capacity != 0 ? output_.data() : nullptr, capacity, &returned, &touched);
    hostport::ReplyHeader reply{status, returned < capacity ? returned : capacity, touched};
    const hostport::ReplyFrame header = hostport::EncodeReplyHeader(reply);
    if (!WriteToClient(header.data(), header.size()) ||
        !WriteToClient(output_.data(), hostport::ReplyPayloadLength(reply))) {
        Disconnect();
    }
}

// False when the client went away or the port is being closed.
bool PortServerImpl::WriteToClient(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t sent = send(clientFd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        pollfd fds[2] = {{clientFd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if ((poll(fds, 2, -1) < 0 && errno != EINTR) || fds[1].revents != 0) {
            return false;
        }
    }
    return true;
}

// The driver's callback runs before the socket closes: a client's close waits for that
// end, so once it returns the driver has seen the disconnect.
void PortServerImpl::Disconnect() {
    callbacks_.OnDisconnect();
    close(clientFd_);
    clientFd_ = -1;
    reader_.Reset();
}

// A later port may have taken the path over; its socket file stays.
void PortServerImpl::RemoveSocketFile() {
    struct stat info {};
    if (lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == inode_) {
        unlink(path_.c_str());
    }
}

}  // namespace

std::string PortSocketPath(const std::string& machineRoot, std::u16string_view portName) {
    return hostport::PortSocketFile(machineRoot, portName);
}

namespace {

// A port name belongs to one server at a time, as an object name does: the server holds an
// exclusive lock on "<socket>.lock" for its life. -1 with EADDRINUSE when another holds it.
int LockPortName(const std::string& socketPath) {
    const int fd =
        open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EADDRINUSE : errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<PortServer> CreatePort(const std::string& socketPath, PortCallbacks& callbacks) {
    if (!hostport::PrepareSocketFolder(socketPath)) {
        return nullptr;
    }
    const int nameLock = LockPortName(socketPath);
    if (nameLock < 0) {
        return nullptr;
    }
    const int listenFd = hostscm::ListenLocal(socketPath);
    if (listenFd < 0) {
        const int error = errno;
        close(nameLock);
        errno = error;
        return nullptr;
    }
    struct stat info {};
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || fcntl(listenFd, F_SETFL, O_NONBLOCK) != 0 ||
        lstat(socketPath.c_str(), &info) != 0) {
        const int error = errno;
        close(listenFd);
        close(nameLock);
        if (wakeFd >= 0) {
            close(wakeFd);
        }
        errno = error;
        return nullptr;
    }
    return std::make_unique<PortServerImpl>(nameLock, listenFd, wakeFd, socketPath, info.st_ino,
                                            callbacks);
}

}  // namespace kyt::hostdrv
