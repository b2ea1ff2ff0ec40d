// Test clean-up: the programs a host machine started that still run after its shutdown.
#pragma once

#include <string>

namespace kyt::installer::testing {

// Kills every process whose KYT_HOST_ROOT is `root` (every program started on a machine
// carries it). Their program paths do not tell: a driver's filter over the drives may have
// been taken away under them.
void KillProgramsOf(const std::string& root);

}  // namespace kyt::installer::testing
