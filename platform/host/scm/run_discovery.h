// A service's run found from the processes themselves, for when its record is damaged or
// gone: the supervisor by its command line (kyt_scm_supervisor ROOT NAME GENERATION WIDTH)
// and the program by the environment its supervisor gave it (KYT_HOST_ROOT,
// KYT_SCM_SERVICE, KYT_SCM_GENERATION), each named by pid and start time.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {

struct DiscoveredRun {
    std::uint64_t generation = 0;
    ProcessId supervisor;
    ProcessId process;
};

// False when no live process of this machine runs the service.
bool DiscoverRun(const std::string& root, std::u16string_view name, DiscoveredRun& run);

}  // namespace kyt::hostscm
