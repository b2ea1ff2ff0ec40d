// Register sets and their CONTEXT / EXCEPTION_RECORD images in guest memory,
// laid out as each width's kernel does.
#pragma once

#include <cstdint>
#include <map>

#include "tools/kernelrun/cpu/cpu.h"

namespace kyt::kernelrun {

class Machine;

using RegisterSet = std::map<Reg, uint64_t>;

RegisterSet CaptureRegisters(Machine& machine);
void ApplyRegisters(Machine& machine, const RegisterSet& regs);

uint64_t ContextBytes(Width width);
void WriteContext(Machine& machine, uint64_t address, const RegisterSet& regs);
RegisterSet ReadContext(Machine& machine, uint64_t address);

uint64_t ExceptionRecordBytes(Width width);
// An access violation record: code 0xC0000005, two parameters (write, address).
void WriteAccessViolation(Machine& machine, uint64_t address, uint64_t pc, uint64_t target,
                          bool write);
// The record's flags field, for the unwind passes.
uint64_t ExceptionFlagsOffset();

}  // namespace kyt::kernelrun
