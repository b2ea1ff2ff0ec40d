// The client end of one connection to a host driver's port (port_wire.h): the connect
// with its greeting, request/reply exchanges, and a close that lets the driver see the
// disconnect before it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/filter_port.h"

namespace kyt::os::host {

// What a send gives when the connection is gone: the port closed it, the driver ended,
// or the handle was closed under the send.
inline constexpr HResult kEBrokenPipe = 0x8007006Du;  // HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE)
inline constexpr HResult kEInvalidArg = 0x80070057u;  // HRESULT_FROM_WIN32(87)

// One exchange at a time on a connection; a closer may give up waiting for its turn.
// (Not std::timed_mutex: its timed lock is invisible to ThreadSanitizer.)
class ExchangeTurn {
  public:
    void Take();
    bool TakeWithin(std::chrono::milliseconds wait);
    void Give();

  private:
    std::mutex lock_;
    std::condition_variable free_;
    bool taken_ = false;
};

class PortConnection {
  public:
    explicit PortConnection(int fd) : fd_(fd) {}
    ~PortConnection();
    PortConnection(const PortConnection&) = delete;
    PortConnection& operator=(const PortConnection&) = delete;

    // One request and its reply, whole, however many threads send at once.
    HResult Exchange(const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize, std::uint32_t& returned);
    // Ends the connection; waits a bounded time for a running exchange and for the
    // driver to take the disconnect.
    void Shut();

  private:
    HResult ExchangeLocked(const void* input, std::uint32_t inputSize, void* output,
                           std::uint32_t outputSize, std::uint32_t& returned);

    const int fd_;
    ExchangeTurn turn_;
};

// Connects to the socket of a port; on success `fd` is the connection.
HResult ConnectToPort(const std::string& socketPath, int& fd);

}  // namespace kyt::os::host
