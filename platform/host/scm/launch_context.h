// How a program started by the manager knows which service it runs: the supervisor puts
// KYT_HOST_ROOT, KYT_SCM_SERVICE (the name, UTF-8) and KYT_SCM_GENERATION (the run) into its
// environment, and the record names the process. A program run by hand, or any other
// process that inherited those variables, is not the record's process and is refused.
#pragma once

#include <cstdint>
#include <string>

namespace kyt::hostscm {

struct LaunchContext {
    std::string root;
    std::u16string name;
    std::uint64_t generation = 0;
};

inline constexpr char kEnvRoot[] = "KYT_HOST_ROOT";
inline constexpr char kEnvService[] = "KYT_SCM_SERVICE";
inline constexpr char kEnvGeneration[] = "KYT_SCM_GENERATION";

// True when this process is the one the record of its service names for that run. The
// supervisor writes the process into the record right after starting it, so this waits a
// bounded time for that write.
bool ClaimLaunchContext(LaunchContext& context);

}  // namespace kyt::hostscm
