#include "tools/kernelrun/model/pool.h"

#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr uint64_t kLargestRequest = 256u << 20;  // beyond this the pool says no
constexpr uint32_t kProtectedPoolBit = 0x80000000u;

bool KnownType(int type) {
    switch (type) {
        case 0:    // NonPagedPool
        case 1:    // PagedPool
        case 4:    // NonPagedPoolCacheAligned
        case 5:    // PagedPoolCacheAligned
        case 512:  // NonPagedPoolNx
        case 516:  // NonPagedPoolNxCacheAligned
            return true;
        default:
            return false;
    }
}

bool PagedType(int type) {
    return type == 1 || type == 5;
}

bool PrintableTag(uint32_t tag) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = (tag >> (8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

void ExAllocatePoolWithTag(Machine& m, ImportCall& call) {
    const int type = static_cast<int>(static_cast<int32_t>(call.Arg(0)));
    const uint64_t bytes = m.width() == Width::k64 ? call.Arg(1) : call.Arg(1) & 0xFFFFFFFFu;
    const uint32_t tag = static_cast<uint32_t>(call.Arg(2));
    call.Return(AllocateDriverPool(m, type, bytes, tag));
}

void ExFreePoolWithTag(Machine& m, ImportCall& call) {
    FreeDriverPool(m, call.Arg(0), true, static_cast<uint32_t>(call.Arg(1)), "ExFreePoolWithTag");
}

}  // namespace

std::string TagName(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '.';
    }
    return "'" + text + "'";
}

uint64_t AllocateDriverPool(Machine& m, int type, uint64_t bytes, uint32_t tag) {
    if (!KnownType(type)) {
        m.Violation("pool type " + std::to_string(type) + " is not one a driver may ask for");
        return 0;
    }
    if (type >= kNonPagedPoolNx && (m.kernel.version.major < 6 ||
                                    (m.kernel.version.major == 6 && m.kernel.version.minor < 2))) {
        m.Violation("NonPagedPoolNx does not exist before Windows 8 (BAD_POOL_CALLER)");
        return 0;
    }
    const bool windows8 =
        m.kernel.version.major > 6 || (m.kernel.version.major == 6 && m.kernel.version.minor >= 2);
    if ((type == 0 || type == 4) && windows8 && !m.kernel.allowExecutablePool) {
        m.Violation(
            "executable NonPagedPool on Windows 8 and later (data belongs in "
            "NonPagedPoolNx)");
        return 0;
    }
    if (bytes == 0) {
        m.Violation("a zero-byte pool allocation");
        return 0;
    }
    if (!PrintableTag(tag & ~kProtectedPoolBit)) {
        m.Violation("pool tag " + TagName(tag) + " is not four printable characters");
        return 0;
    }
    if (PagedType(type) && m.kernel.irql > kApcLevel) {
        m.Violation(std::string("paged pool requested at ") + IrqlName(m.kernel.irql));
        return 0;
    }
    if (bytes > kLargestRequest)
        return 0;
    Block info;
    info.owner = Owner::kDriver;
    info.tag = tag;
    info.poolType = type;
    info.paged = PagedType(type);
    info.caller = m.CallSite();
    const uint64_t address = m.heap().Allocate(bytes, info);
    if (address == 0)
        return 0;
    PoolStats& s = m.kernel.pool;
    s.bytes += bytes;
    s.blocks += 1;
    s.allocations += 1;
    if (s.bytes > s.peak)
        s.peak = s.bytes;
    return address;
}

bool FreeDriverPool(Machine& m, uint64_t address, bool checkTag, uint32_t tag,
                    const char* routine) {
    const std::string who = std::string(routine) + " ";
    if (address == 0) {
        m.Violation(who + "of a null pointer");
        return false;
    }
    Block* block = m.heap().Live(address);
    if (block == nullptr) {
        const Block* near = m.heap().Near(address);
        if (near != nullptr && near->freed && near->address == address)
            m.Violation(who + "frees a block twice (" + m.heap().Describe(address, 1) + ")");
        else
            m.Violation(who + "of an address that starts no pool block (" +
                        m.heap().Describe(address, 1) + ")");
        return false;
    }
    if (block->owner != Owner::kDriver) {
        m.Violation(who + "frees memory the system owns");
        return false;
    }
    if (checkTag && (block->tag & ~kProtectedPoolBit) != (tag & ~kProtectedPoolBit)) {
        m.Violation(who + "with tag " + TagName(tag) + " of a block allocated with tag " +
                    TagName(block->tag));
        return false;
    }
    if (block->paged && m.kernel.irql > kApcLevel) {
        m.Violation(who + "of paged pool at " + IrqlName(m.kernel.irql));
        return false;
    }
    PoolStats& s = m.kernel.pool;
    s.bytes -= block->size;
    s.blocks -= 1;
    m.heap().Free(address, m.CallSite());
    return true;
}

void AddPoolImports(std::vector<ImportSpec>& out) {
    out.push_back({"ntoskrnl.exe", "ExAllocatePoolWithTag", Conv::kStdcall, 3, kDispatchLevel,
                   Failure::kNull, ExAllocatePoolWithTag});
    out.push_back({"ntoskrnl.exe", "ExFreePoolWithTag", Conv::kStdcall, 2, kDispatchLevel,
                   Failure::kCannot, ExFreePoolWithTag});
}

}  // namespace kyt::kernelrun
