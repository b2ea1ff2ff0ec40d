// The host program that a service's image path names on this machine.
#pragma once

#include <memory>
#include <string>

#include "platform/host/machine/machine.h"
#include "platform/host/registry/registry.h"
#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {

// 3 when no candidate lies on a known drive or in an existing folder, 2 when the file is
// missing, 193 when it is not a program this machine can run. The system's manager is a
// 64-bit program: no Wow64 redirection applies to the path.
WinError ResolveImage(const os::host::Machine& machine, const ServiceConfig& config,
                      ProgramImage& out);

// The machine at `root`: the process's current machine when it is that one, else loaded.
std::shared_ptr<const os::host::Machine> MachineAt(const std::string& root);

// The processor width of the machine at `root` is 64 (also when its settings cannot be
// read: their default).
bool MachineIs64Bit(const std::string& root);
// The registry of the machine at `root`, with that machine's processor width.
hostreg::Registry OpenRegistryAt(const std::string& root);

}  // namespace kyt::hostscm
