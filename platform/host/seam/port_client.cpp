/*
 * Carries requests to a host driver over a local socket and turns socket failures into HRESULTs.
 * ConnectToPort gives out the descriptor only after a good greeting; a PortConnection then holds
 * it until its destructor. Exchange takes the turn, sends a header and the input, and reads the
 * reply on the same stream, so one broken exchange ends the connection for those after it. Shut
 * takes that same turn while it waits for the driver to close its end.
 */
#include "platform/host/seam/port_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/errors.h"
#include "platform/host/base/win_errno.h"
#include "platform/host/portwire/port_wire.h"
#include "platform/host/scm/local_socket.h"

namespace kyt::os::host {
namespace {

constexpr int kGreetingTimeoutMs = 5000;
// How long a close lets a running send finish before it breaks it off.
constexpr int kSendWaitMs = 2000;
// How long a close waits for the driver to see the end: long enough for a driver under
// load; only a hung driver costs the closer this much.
constexpr int kCloseWaitMs = 10000;

// A send may take only part of the data, so the rest goes in further rounds. Size zero succeeds
// without touching data, which is how a null input passes.
bool SendWhole(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, a send to a closed peer would raise SIGPIPE and by default end the
        // process, instead of failing with EPIPE.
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

// Waits as long as the driver takes: FilterSendMessage is synchronous.
bool ReceiveWhole(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the stream. It fails even when part of the data has arrived, and that
        // part stays in the buffer.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

HResult ConnectFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        // A refused connect means that the socket file is there but nobody listens on it, which
        // counts as no port.
        case ECONNREFUSED:
            return kEFileNotFound;  // no port of that name
        case EACCES:
        case EPERM:
            return kEAccessDenied;
        default:
            return HResultFromWin32(kyt::host::WinErrorFromErrno(error));
    }
}

// Reads until the driver has closed its end, so its disconnect has run.
void AwaitPeerClose(int fd) {
    // The deadline is set once, so replies that keep trickling in cannot stretch the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    char scratch[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // The count is tested first because poll takes a negative timeout as no limit.
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) == 0) {
            return;
        }
        // An interrupted poll also gets here with nothing to read; MSG_DONTWAIT then yields EAGAIN
        // and the loop goes on with the time left.
        const ssize_t got = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

}  // namespace

HResult ConnectToPort(const std::string& socketPath, int& fd) {
    // Keeps an errno left by an earlier call from being read as the cause of this failure.
    errno = 0;
    const int connected = hostscm::ConnectLocal(socketPath);
    if (connected < 0) {
        return ConnectFailure(errno);
    }
    std::uint8_t greeting[hostport::kGreetingSize];
    std::uint32_t result = 0;
    HResult outcome = kSOk;
    if (!hostscm::ReceiveAll(connected, greeting, sizeof greeting, kGreetingTimeoutMs)) {
        outcome = kEBrokenPipe;
    } else if (!hostport::DecodeGreeting(greeting, result)) {
        outcome = HResultFromWin32(kErrorInvalidData);
    } else {
        // The driver's own verdict on the connect. Anything but kSOk closes the socket below and
        // goes to the caller unchanged.
        outcome = result;
    }
    if (outcome != kSOk) {
        close(connected);
        return outcome;
    }
    fd = connected;
    return kSOk;
}

void ExchangeTurn::Take() {
    std::unique_lock<std::mutex> guard(lock_);
    free_.wait(guard, [this] { return !taken_; });
    taken_ = true;
}

bool ExchangeTurn::TakeWithin(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!free_.wait_for(guard, wait, [this] { return !taken_; })) {
        return false;
    }
    taken_ = true;
    return true;
}

// The flag is cleared under the lock, but the notification comes after it, so the woken thread
// need not block on the lock. One wake-up is enough, as only one waiter can have the turn.
void ExchangeTurn::Give() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        taken_ = false;
    }
    free_.notify_one();
}

PortConnection::~PortConnection() {
    // The descriptor is closed here and not in Shut: a send on another thread may still use it,
    // and its number must not pass to a new file meanwhile.
    close(fd_);
}

HResult PortConnection::Exchange(const void* input, std::uint32_t inputSize, void* output,
                                 std::uint32_t outputSize, std::uint32_t& returned) {
    returned = 0;
    // A null buffer is fine with size zero. Bad arguments are refused before the turn is taken, so
    // nothing is sent and the connection stays usable.
    if ((input == nullptr && inputSize != 0) || (output == nullptr && outputSize != 0) ||
        inputSize > hostport::kMaxInputLength || outputSize > hostport::kMaxOutputLength) {
        return kEInvalidArg;
    }
    turn_.Take();
    const HResult result = ExchangeLocked(input, inputSize, output, outputSize, returned);
    if (result == kEBrokenPipe) {
        shutdown(fd_, SHUT_RDWR);  // a half-read reply must never be taken for the next one
    }
    turn_.Give();
    return result;
}

HResult PortConnection::ExchangeLocked(const void* input, std::uint32_t inputSize, void* output,
                                       std::uint32_t outputSize, std::uint32_t& returned) {
    const hostport::RequestFrame request = hostport::EncodeRequestHeader({inputSize, outputSize});
    std::uint8_t replyBytes[hostport::kReplyHeaderSize];
    hostport::ReplyHeader reply;
    if (!SendWhole(fd_, request.data(), request.size()) || !SendWhole(fd_, input, inputSize) ||
        !ReceiveWhole(fd_, replyBytes, sizeof replyBytes) ||
        !hostport::DecodeReplyHeader(replyBytes, outputSize, reply)) {
        return kEBrokenPipe;
    }
    if (reply.outputTouched && outputSize != 0) {
        // The driver wrote the caller's buffer: what it did not return reads as zero.
        std::memset(output, 0, outputSize);
        // With outputSize 100 and returnedLength 40, bytes 0 to 39 come from the driver and 40 to
        // 99 stay zero. The read relies on DecodeReplyHeader, which is given outputSize, to keep
        // the length within the buffer.
        if (!ReceiveWhole(fd_, output, reply.returnedLength)) {
            return kEBrokenPipe;
        }
    }
    returned = reply.returnedLength;
    return hostport::HResultOfStatus(reply.status);
}

void PortConnection::Shut() {
    // Only the sending side ends here: the driver can see the end of the stream, while the reply
    // to a running exchange can still come in.
    shutdown(fd_, SHUT_WR);
    // The turn is held while draining, so that no exchange reads from the stream at the same time.
    // When it is not free within two seconds, the wait for the driver is skipped.
    if (turn_.TakeWithin(std::chrono::milliseconds(kSendWaitMs))) {
        AwaitPeerClose(fd_);
        turn_.Give();
    }
    shutdown(fd_, SHUT_RDWR);  // wakes an exchange still waiting for its reply
}

}  // namespace kyt::os::host
