// x86_64 frames from the image's exception directory: the RUNTIME_FUNCTION of
// an address, its UNWIND_INFO, and the virtual unwind of one frame (the prolog
// undone by its unwind codes, then the return). Faults inside an epilogue are
// unwound as if in the body; XMM saves are not restored.
#pragma once

#include <cstdint>

#include "tools/kernelrun/model/contexts.h"

namespace kyt::kernelrun {

inline constexpr uint8_t kUnwindEHandler = 1;
inline constexpr uint8_t kUnwindUHandler = 2;

struct FrameInfo {
    bool found = false;        // false: a leaf function without an entry
    uint64_t entry = 0;        // the RUNTIME_FUNCTION's address
    uint64_t begin = 0;        // the function's first byte
    uint8_t flags = 0;         // of the primary UNWIND_INFO
    uint64_t handler = 0;      // language handler, when flags ask for one
    uint64_t handlerData = 0;  // what follows the handler's RVA
    uint64_t establisher = 0;  // the frame's establisher value
};

// Looks the frame of regs[kIp] up; false when the entries are malformed (a
// violation has been reported).
bool FindFrame(Machine& machine, const RegisterSet& regs, FrameInfo* frame);

// regs become the caller's; false when the unwind codes are malformed.
bool UnwindFrame(Machine& machine, const FrameInfo& frame, RegisterSet& regs);

}  // namespace kyt::kernelrun
