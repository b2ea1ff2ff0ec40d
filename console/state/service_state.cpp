/*
 * Asks the service manager for one service's state and sorts the answer into a ServiceReading.
 * ReadServiceState opens the manager, opens the service and queries it, each step needing the
 * handle of the one before. The first failure goes through Failed, a successful query through
 * FromState, so the caller gets a reading either way and no exception or separate error code.
 */
#include "console/state/service_state.h"

#include "platform/services.h"

namespace kyt::console {
namespace {

// SC_MANAGER_CONNECT: enough to open a service; nothing on the machine can change through it.
constexpr std::uint32_t kScManagerConnect = 0x0001;

ServiceReading FromState(std::uint32_t state) {
    ServiceReading reading;
    // The number is kept for known states too, though only OtherState needs it for display.
    reading.state = state;
    switch (state) {
        case os::kServiceStopped:
            reading.condition = ServiceCondition::Stopped;
            break;
        case os::kServiceStartPending:
            reading.condition = ServiceCondition::StartPending;
            break;
        case os::kServiceStopPending:
            reading.condition = ServiceCondition::StopPending;
            break;
        case os::kServiceRunning:
            reading.condition = ServiceCondition::Running;
            break;
        default:
            reading.condition = ServiceCondition::OtherState;
            break;
    }
    return reading;
}

ServiceReading Failed(os::WinError error) {
    ServiceReading reading;
    // A missing service is an ordinary answer, not a failure to ask; other errors become Unknown.
    // The code is stored in both cases.
    reading.condition = error == os::kErrorServiceDoesNotExist ? ServiceCondition::NotInstalled
                                                               : ServiceCondition::Unknown;
    reading.error = error;
    return reading;
}

}  // namespace

ServiceReading ReadServiceState(std::string_view name) {
    os::ServiceManager& services = os::Services();
    os::ScopedScHandle manager;
    os::WinError error = services.OpenManagerA("", kScManagerConnect, manager.out());
    if (error != os::kErrorSuccess) {
        return Failed(error);
    }
    os::ScopedScHandle service;
    error = services.OpenA(manager.get(), name, os::kServiceQueryStatus, service.out());
    if (error != os::kErrorSuccess) {
        return Failed(error);
    }
    os::ServiceStatus status;
    error = services.QueryStatus(service.get(), status);
    if (error != os::kErrorSuccess) {
        return Failed(error);
    }
    // Only here is `status` known to be filled.
    return FromState(status.currentState);
}

}  // namespace kyt::console
