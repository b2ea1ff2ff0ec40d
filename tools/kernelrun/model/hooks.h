// The processor hooks of a machine: import stubs, instruction counting, the
// x86_64 IRQL reads, pool access checks, faults, interrupts; and the processor
// state a kernel thread starts with (segments, the PCR, the shared user page).
#pragma once

#include <string>

namespace kyt::kernelrun {

class Machine;

// "" or why a hook could not be installed.
std::string InstallHooks(Machine& machine);
std::string SetUpProcessor(Machine& machine);

// Rewrites the shared user data page's clock and version fields.
void WriteSharedUserData(Machine& machine);

}  // namespace kyt::kernelrun
