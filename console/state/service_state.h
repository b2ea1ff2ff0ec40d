// What the service control manager says of one service, asked with read-only rights
// (connect to the manager, query the service's status): the console looks, it never
// controls.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/errors.h"

namespace kyt::console {

enum class ServiceCondition {
    NotInstalled,  // the manager knows no service of that name
    Stopped,
    StartPending,
    StopPending,
    Running,
    OtherState,  // paused or pausing: `state` holds the number
    Unknown,     // the manager could not be asked: `error` holds why
};

struct ServiceReading {
    ServiceCondition condition = ServiceCondition::Unknown;
    std::uint32_t state = 0;  // SERVICE_STATUS.dwCurrentState when it was read
    os::WinError error = os::kErrorSuccess;
};

// `name` is ANSI text; the manager compares names without regard to case.
ServiceReading ReadServiceState(std::string_view name);

}  // namespace kyt::console
