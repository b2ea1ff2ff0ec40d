// The service program's side: StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerW and
// SetServiceStatus of the host machine.
//
// RunDispatcher runs on the program's main thread, as on Windows: it checks that the manager
// started this process for one of the table's services (else 1063 at once), opens the
// service's control socket, calls its ServiceMain on a thread of its own and then delivers
// every control to the registered handler on the calling thread, answering the sender once
// the handler has returned. It returns 0 once the service has reported SERVICE_STOPPED.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

// ServiceMain's arguments: the service name, then StartService's arguments.
using ServiceMainFunction = std::function<void(const std::vector<std::u16string>& arguments)>;
using ControlHandlerFunction = std::function<void(std::uint32_t control)>;
using StatusHandle = std::uintptr_t;  // 0 is no handle

struct DispatchEntry {
    std::u16string name;
    ServiceMainFunction main;
};

// 0 after the service has stopped; 1063 when the manager did not start this process;
// 1056 when a dispatcher already runs in it.
WinError RunDispatcher(const std::vector<DispatchEntry>& table);

// 1060 for a name that is not the service this process runs (or no dispatcher runs).
WinError RegisterControlHandler(std::u16string_view name, ControlHandlerFunction handler,
                                StatusHandle& handle);

// What QueryServiceStatus returns from now on, to every process of the machine. 6 for a bad
// handle, 87 for a state outside 1..7.
WinError ReportServiceStatus(StatusHandle handle, const ServiceStatus& status);

}  // namespace kyt::hostscm
