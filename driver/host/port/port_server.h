// The host driver's communication port: the stand-in for FltCreateCommunicationPort. A
// local stream socket under the machine's root that takes one client at a time and only
// a root peer; each FilterSendMessage of the client reaches OnMessage on the server's
// thread for that client, with the input already copied into this process and an output
// buffer of the size the client offered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kyt::hostdrv {

// The socket file of a port object name ("\Kyt_New_FilterPort") on a machine.
std::string PortSocketPath(const std::string& machineRoot, std::u16string_view portName);

class PortCallbacks {
  public:
    // A client was accepted; the port stays connected until OnDisconnect.
    virtual void OnConnect() = 0;
    virtual void OnDisconnect() = 0;
    // The driver's message callback: an NTSTATUS, and the bytes it returned at the start
    // of `output`. `outputTouched` is set when the callback wrote the output buffer at all
    // (the core zero-fills it whole before it copies records), so the client's buffer
    // changes exactly as the driver's writes to it would.
    virtual std::uint32_t OnMessage(const void* input, std::uint32_t inputLength, void* output,
                                    std::uint32_t outputLength, std::uint32_t* returnedLength,
                                    bool* outputTouched) = 0;

  protected:
    ~PortCallbacks() = default;
};

class PortServer {
  public:
    virtual ~PortServer() = default;  // closes the port: the client is disconnected
};

// Creates the port and serves it on a thread of its own; null with errno set on failure.
std::unique_ptr<PortServer> CreatePort(const std::string& socketPath, PortCallbacks& callbacks);

}  // namespace kyt::hostdrv
