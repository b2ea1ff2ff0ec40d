// Structured exception dispatch for access faults on user addresses, as the
// kernel does it: i686 walks the FS:[0] registration list and calls each
// registered handler (_except_handler3); x86_64 unwinds the frames by the
// image's .pdata/.xdata and calls their language handler (__C_specific_handler).
// Both handlers are the engine's own imports, run through the image's stubs.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kernelrun/model/imports.h"

namespace kyt::kernelrun {

class Machine;

inline constexpr uint32_t kExceptionUnwinding = 0x2;
inline constexpr uint32_t kExceptionExitUnwind = 0x4;
inline constexpr uint64_t kContinueExecution = 0;
inline constexpr uint64_t kContinueSearch = 1;

// The fault at pc (the registers are those of the faulting instruction) is
// dispatched; true when a handler takes it, with the registers set for the
// handler's code and resume holding where execution continues.
bool DispatchAccessViolation(Machine& machine, uint64_t pc, uint64_t address, bool write,
                             uint64_t* resume);

void AddExceptionImportsX86(std::vector<ImportSpec>& out);
void AddExceptionImportsX64(std::vector<ImportSpec>& out);

// i686 and x86_64 halves, in their own files.
bool DispatchX86(Machine& machine, uint64_t record, uint64_t context, uint64_t* resume);
bool DispatchX64(Machine& machine, uint64_t record, uint64_t context, uint64_t* resume);

}  // namespace kyt::kernelrun
