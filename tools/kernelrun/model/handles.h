// Handles the driver opens: process handles and file handles, each a kernel
// handle (OBJ_KERNEL_HANDLE) or one in the current process's table. Every one
// must be closed; one left at unload is a leak.
#pragma once

#include <cstdint>

#include "tools/kernelrun/model/kernel_state.h"

namespace kyt::kernelrun {

class Machine;

inline constexpr uint32_t kObjKernelHandle = 0x200;
inline constexpr uint32_t kObjCaseInsensitive = 0x40;

// A handle value for the driver; a user handle is a violation (it would lie in
// the table of whatever process the driver happens to run in).
uint64_t OpenHandle(Machine& machine, HandleState state, uint32_t attributes, const char* routine);
HandleState* FindHandle(Machine& machine, uint64_t value);
// False (with a violation) for a handle that is not open.
bool CloseHandle(Machine& machine, uint64_t value, const char* routine);

}  // namespace kyt::kernelrun
