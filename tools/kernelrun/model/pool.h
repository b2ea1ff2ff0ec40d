// The driver's pool: allocations charged to the driver (its own calls and the
// strings Rtl routines allocate for it), with type, tag and byte accounting.
#pragma once

#include <cstdint>
#include <string>

namespace kyt::kernelrun {

class Machine;

inline constexpr int kNonPagedPool = 0;
inline constexpr int kPagedPool = 1;
inline constexpr int kNonPagedPoolNx = 512;

// 0 when the pool cannot give it (as the kernel returns null); a violation for
// a request the kernel would stop the machine for.
uint64_t AllocateDriverPool(Machine& machine, int poolType, uint64_t bytes, uint32_t tag);
// checkTag: ExFreePoolWithTag's tag must be the block's.
bool FreeDriverPool(Machine& machine, uint64_t address, bool checkTag, uint32_t tag,
                    const char* routine);

std::string TagName(uint32_t tag);

}  // namespace kyt::kernelrun
