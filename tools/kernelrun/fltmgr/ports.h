// The client side of the communication port, as FilterConnectCommunicationPort,
// FilterSendMessage and closing the handle reach the driver: the callbacks run
// on the client's thread with the client's own (user-mode) buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt::kernelrun {

class Machine;

// A buffer of the client process. The driver is given length; only mapped
// bytes of it are readable (mapped < length makes a short buffer that ends in
// an unmapped page); a buffer ends where its last page does, so reading past
// length faults too.
struct ClientBuffer {
    enum class Kind : uint8_t { kNone, kMapped, kUnmapped };
    Kind kind = Kind::kNone;
    uint32_t length = 0;
    uint32_t mapped = 0;
    std::vector<uint8_t> bytes;  // the first bytes (input), the rest zero

    static ClientBuffer None() { return ClientBuffer{}; }
    static ClientBuffer Data(std::vector<uint8_t> data) {
        const auto n = static_cast<uint32_t>(data.size());
        return ClientBuffer{Kind::kMapped, n, n, std::move(data)};
    }
    static ClientBuffer Zeroed(uint32_t bytes) {
        return ClientBuffer{Kind::kMapped, bytes, bytes, {}};
    }
    static ClientBuffer Unmapped(uint32_t bytes) {
        return ClientBuffer{Kind::kUnmapped, bytes, 0, {}};
    }
};

// The client's buffers of one message, each placed at the end of its own
// window of the client's address space.
class UserBuffers {
  public:
    explicit UserBuffers(Machine& machine) : machine_(machine) {}
    ~UserBuffers();
    UserBuffers(const UserBuffers&) = delete;
    UserBuffers& operator=(const UserBuffers&) = delete;
    uint64_t Place(const ClientBuffer& buffer);

  private:
    Machine& machine_;
    uint64_t next_ = 0;
};

// The filter's ConnectNotify runs; the client port, or 0 with the status.
uint32_t ConnectClient(Machine& machine, const std::u16string& portName, uint32_t processId,
                       uint64_t* client);
// The client closes its handle: DisconnectNotify runs.
void DisconnectClient(Machine& machine, uint64_t client);
// MessageNotify with the client's buffers; the status it returns, the length
// it reports and the bytes of the output buffer up to that length.
uint32_t SendMessage(Machine& machine, uint64_t client, const ClientBuffer& input,
                     const ClientBuffer& output, uint32_t* returned, std::vector<uint8_t>* reply);

}  // namespace kyt::kernelrun
