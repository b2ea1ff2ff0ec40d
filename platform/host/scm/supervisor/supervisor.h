// One run of a started service, from its program's start to its end and its restarts.
#pragma once

#include <cstdint>
#include <string>

namespace kyt::hostscm {

// Runs the service `name` for the run `generation` that StartService recorded. Returns the
// supervisor's exit code (0; 1 when the run was not its own).
// machine64: the processor width of the machine, which its registry follows.
int SuperviseService(const std::string& root, const std::u16string& name, std::uint64_t generation,
                     bool machine64);

}  // namespace kyt::hostscm
