// The service program "KytGdSvc": its entry (registration, then the dispatcher), the
// service's main function, the start of the protection and the control handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt {

struct ServiceContext;

inline constexpr char kAppServiceName[] = "KytGdSvc";
inline constexpr char kDriverServiceName[] = "KytGuard";
inline constexpr char kDriverAltitude[] = "370020";

// The program: builds the context, registers the service, runs the dispatcher (which
// fails at once outside the service control manager). Arguments are ignored. Returns 0.
int RunServiceProgram();

// Fills the context's paths from the program's folder, creates the log folder, sets the
// running flag.
void SetUpContext(ServiceContext& context);

// The driver file in the system's drivers folder: KytGuard64.sys under Wow64.
std::u16string DriverFilePath();

// Called by the dispatcher for "KytGdSvc": reports running, starts the protection and
// the two workers of CurrentContext().
void ServiceMain(const std::vector<std::u16string>& arguments);

// Registers the driver service when missing, applies the SYSOK crash guard, starts the
// driver service, connects and, when this start loaded it, hands it the drive map and
// the guarded prefix.
void StartProtection(ServiceContext& context);

// Stop and shutdown clear the running flag, close the link, report STOPPED and stop the
// driver service; every control ends with a status report.
void ControlHandler(std::uint32_t control);

}  // namespace kyt
