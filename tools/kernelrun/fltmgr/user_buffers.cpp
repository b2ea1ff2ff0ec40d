#include <algorithm>
#include <cstring>

#include "tools/kernelrun/fltmgr/ports.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

// Each buffer of a message has a window of its own, mapped once and kept:
// mapping and unmapping for every message would cost the processor its
// translated code. A window's end is followed by 48 MB of nothing, where a
// claimed length runs out of what the client owns.
constexpr uint64_t kWindowBytes = 16u << 20;
constexpr uint64_t kWindowStride = 64u << 20;

}  // namespace

UserBuffers::~UserBuffers() = default;

uint64_t UserBuffers::Place(const ClientBuffer& buffer) {
    const uint64_t window = machine_.layout().userBase + next_ * kWindowStride;
    ++next_;
    if (buffer.kind == ClientBuffer::Kind::kNone)
        return 0;
    if (buffer.kind == ClientBuffer::Kind::kUnmapped || buffer.mapped == 0)
        return window + kWindowBytes + kPageSize;  // a user address with nothing mapped there
    if (buffer.mapped > kWindowBytes) {
        machine_.Violation("a client buffer larger than the model's 16 MB window");
        return 0;
    }
    if (!machine_.cpu().IsMapped(window) &&
        !machine_.cpu().Map(window, kWindowBytes, kProtRead | kProtWrite)) {
        machine_.Violation("cannot map a client buffer");
        return 0;
    }
    const uint64_t address = window + kWindowBytes - buffer.mapped;
    const size_t given = std::min<size_t>(buffer.bytes.size(), buffer.mapped);
    machine_.cpu().Write(address, buffer.bytes.data(), given);
    static const std::vector<uint8_t> zeros(64 * 1024, 0);
    for (uint64_t at = address + given; at < window + kWindowBytes;) {
        const uint64_t n = std::min<uint64_t>(zeros.size(), window + kWindowBytes - at);
        machine_.cpu().Write(at, zeros.data(), n);
        at += n;
    }
    return address;
}

}  // namespace kyt::kernelrun
