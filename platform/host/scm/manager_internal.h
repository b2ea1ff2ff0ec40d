// What the manager's files share among themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/scm/service_record.h"

namespace kyt::hostscm {

// Deletes the key and record of a service marked for deletion once it has stopped.
void SettleService(const std::string& root, std::u16string_view name);

WinError StartByName(const std::string& root, std::u16string_view name,
                     const std::vector<std::u16string>& arguments, int depth);

// One control to the dispatcher of the run `record` describes.
WinError SendControl(const std::string& root, std::u16string_view name, const ServiceRecord& record,
                     std::uint32_t control, int timeoutMs, ServiceStatus& status);

// SIGTERM to a driver program, then waits up to `timeoutMs` for it to end.
WinError StopDriver(const std::string& root, std::u16string_view name, int timeoutMs,
                    ServiceStatus& status);

// Sends `signal` to the process if it is still the one named (a pidfd, so never to a
// process that took over its pid). False when it has already ended.
bool SignalProcess(const ProcessId& process, int signal);
// Waits up to `timeoutMs` for the process to end; true once it has.
bool WaitProcessEnd(const ProcessId& process, int timeoutMs);

// Writes STOPPED for the run `generation` unless another run has begun.
void RecordStopped(const std::string& root, std::u16string_view name, std::uint64_t generation,
                   std::uint32_t exitCode);

// The supervisor program: $KYT_SCM_SUPERVISOR, else the one built with this library.
std::string SupervisorProgram();

}  // namespace kyt::hostscm
