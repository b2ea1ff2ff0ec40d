#include "tools/kernelrun/fltmgr/ports.h"

#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr uint64_t kBufferStride = 0x04000000;  // 64 MB apart: room for a huge claimed length

}  // namespace

UserBuffers::~UserBuffers() {
    for (const auto& [address, bytes] : mappings_)
        machine_.cpu().Unmap(address, bytes);
}

uint64_t UserBuffers::Place(const ClientBuffer& buffer) {
    const Layout& l = machine_.layout();
    const uint64_t region = l.userBase + next_ * kBufferStride;
    ++next_;
    if (buffer.kind == ClientBuffer::Kind::kNone)
        return 0;
    if (buffer.kind == ClientBuffer::Kind::kUnmapped || buffer.mapped == 0)
        return region + 0x1000;  // a user address with nothing mapped there
    const uint64_t pages = (uint64_t{buffer.mapped} + kPageSize - 1) / kPageSize * kPageSize;
    if (!machine_.cpu().Map(region, pages, kProtRead | kProtWrite)) {
        machine_.Violation("cannot map a client buffer");
        return 0;
    }
    mappings_.emplace_back(region, pages);
    const uint64_t address = region + pages - buffer.mapped;
    std::vector<uint8_t> bytes(buffer.mapped, 0);
    for (size_t i = 0; i < buffer.bytes.size() && i < bytes.size(); ++i)
        bytes[i] = buffer.bytes[i];
    machine_.cpu().Write(address, bytes.data(), bytes.size());
    return address;
}

}  // namespace kyt::kernelrun
