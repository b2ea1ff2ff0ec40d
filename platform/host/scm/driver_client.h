// The host build of a kernel driver is a program that the manager runs for a started
// kernel-driver service. It tells the manager how its load went:
//   ReportDriverLoaded    DriverEntry succeeded: the service is RUNNING from now on;
//                         `unloadable` says whether it has an unload routine (a driver
//                         without one cannot be stopped: ControlService gives 1052).
//   ReportDriverLoadFailed DriverEntry failed with `code` (e.g. 557); the program then ends
//                         and StartService returns that code. A program that ends without
//                         reporting gives its exit code, or 1067 for exit code 0.
// Stopping the service sends the program SIGTERM: it unloads and ends; the service is
// STOPPED once it has ended. Both calls give 1063 in a program the manager did not start.
#pragma once

#include <cstdint>

#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

WinError ReportDriverLoaded(bool unloadable);
WinError ReportDriverLoadFailed(std::uint32_t code);

}  // namespace kyt::hostscm
