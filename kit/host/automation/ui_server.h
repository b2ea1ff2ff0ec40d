// A window's side of the automation socket. It registers the window under the machine
// root and serves one connection at a time on a thread of its own; what a request asks is
// done by `execute`, which the window hands to its own thread (the kit is single-threaded),
// so this thread only reads, checks and answers. Peers other than the window's user and
// root are refused before a byte is read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/automation/ui_registry.h"
#include "kit/host/automation/ui_wire.h"

namespace kyt::kit::host {

using UiExecutor = std::function<UiReply(const std::vector<std::string>& words)>;

// A bound on each side of one exchange: reading the request, and sending the reply.
constexpr int kUiTransferTimeoutMs = 5000;

class UiServer {
  public:
    // `transferTimeoutMs` bounds how long one silent or slow peer holds the server.
    explicit UiServer(int transferTimeoutMs = kUiTransferTimeoutMs)
        : transferTimeoutMs_(transferTimeoutMs) {}
    ~UiServer();  // Stop()
    UiServer(const UiServer&) = delete;
    UiServer& operator=(const UiServer&) = delete;

    // Registers window `id` (from AllocateUiWindowId) of this process — its socket and
    // record — and starts serving; false when that fails (the window then lives on, only
    // without automation).
    bool Start(const std::string& root, uint32_t id, const std::string& program,
               const std::string& title, UiExecutor execute);
    // Rewrites the record with a new title.
    void SetTitle(const std::string& title);
    // Removes the socket and record at once, so nobody finds the window any more, and tells
    // the thread to end after the request it serves; it does not wait for it, so the
    // window's thread may call it inside a request (a close).
    void Unregister();
    // Unregister, then waits for the thread.
    void Stop();

    uint32_t id() const { return record_.id; }

  private:
    void Serve();
    void ServeConnection(int fd);

    std::string root_;
    UiWindowRecord record_;
    std::mutex recordLock_;
    bool unregistered_ = false;
    UiExecutor execute_;
    int transferTimeoutMs_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace kyt::kit::host
