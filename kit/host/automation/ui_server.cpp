/*
 * Publishes a window as a socket plus a record, then answers requests on a thread of its own until
 * told to stop. Start makes the files and the thread, Serve accepts one peer at a time, and
 * ServeConnection turns one request into one reply through the executor. Unregister withdraws the
 * files and wakes the thread through an eventfd; Stop does the same and then joins. The record
 * lock keeps a title change from writing the record back after it was withdrawn.
 */
#include "kit/host/automation/ui_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/host/automation/ui_client.h"
#include "kit/host/automation/ui_socket.h"
#include "platform/host/base/unique_fd.h"
#include "platform/host/scm/local_socket.h"

namespace kyt::kit::host {

UiServer::~UiServer() {
    Stop();
}

bool UiServer::Start(const std::string& root, uint32_t id, const std::string& program,
                     const std::string& title, UiExecutor execute) {
    if (thread_.joinable() || id == 0 || !PrepareUiFolder(root)) {
        return false;
    }
    UiWindowRecord record{id, static_cast<uint32_t>(getpid()), OwnStartTime(), program, title};
    const std::string socketPath = UiSocketPath(root, record.id);
    listenFd_ = hostscm::ListenLocal(socketPath);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    // The record is written last, so a window can be found only once its socket listens and has
    // its final mode.
    if (listenFd_ < 0 || wakeFd_ < 0 || chmod(socketPath.c_str(), 0600) != 0 ||
        !WriteUiRecord(root, record)) {
        // Nothing half-made stays behind.
        RemoveUiWindow(root, record.id);
        for (int* fd : {&listenFd_, &wakeFd_}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        return false;
    }
    root_ = root;
    record_ = record;
    // Everything the thread uses is set before it starts, as Serve takes no lock.
    execute_ = std::move(execute);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void UiServer::SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> hold(recordLock_);
    record_.title = title;
    // Before Start there is no record to rewrite, and after Unregister a rewrite would bring the
    // window back into the registry.
    if (thread_.joinable() && !unregistered_) {
        WriteUiRecord(root_, record_);
    }
}

void UiServer::Unregister() {
    std::lock_guard<std::mutex> hold(recordLock_);
    if (!thread_.joinable() || unregistered_) {
        return;
    }
    unregistered_ = true;
    RemoveUiWindow(root_, record_.id);
    // Nothing reads the eventfd, so it stays readable and the thread sees it even when it is busy
    // with a request now.
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void UiServer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    Unregister();
    // The descriptors are closed only after the join, because Serve polls them until it ends. The
    // serving thread itself must not get here, as it cannot join itself.
    thread_.join();
    close(listenFd_);
    close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void UiServer::Serve() {
    while (true) {
        pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake-up is looked at before the listening socket, so peers still queued at that time
        // are not served.
        if (entries[1].revents != 0) {
            return;
        }
        if (entries[0].revents != 0) {
            kyt::host::UniqueFd client(accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() >= 0 && hostscm::PeerAllowed(client.get())) {
                ServeConnection(client.get());
            } else if (client.get() < 0 && (errno == EMFILE || errno == ENFILE)) {
                // Out of descriptors the pending peer stays readable: wait rather than spin.
                poll(nullptr, 0, 50);
            }
        }
    }
}

void UiServer::ServeConnection(int fd) {
    std::string payload;
    std::vector<std::string> words;
    if (!ReceiveUiFrame(fd, UiFrameKind::kRequest, transferTimeoutMs_, payload)) {
        return;  // a broken or silent peer gets no answer
    }
    // This answer stands when the words do not parse or the list is empty, so the executor can
    // count on at least one word.
    UiReply reply{kUiErrorInvalidParameter, {}};
    if (ParseUiRequestPayload(payload, words) && !words.empty()) {
        reply = execute_(words);
    }
    SendUiBytes(fd, EncodeUiReply(reply), transferTimeoutMs_);
}

}  // namespace kyt::kit::host
