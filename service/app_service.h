// The application service "KytGdSvc": its registration by the program itself and its
// restart on failure.
#pragma once

#include <string>

namespace kyt {

// 1 when the service exists afterwards: already there ("RegisterSer 服务已经存在"), or
// created (auto start, own process, LocalSystem, the quoted program path) with its
// description. 0 when the manager cannot be opened or the creation fails (traced).
int RegisterAppService(const std::string& programPath, const std::string& serviceName,
                       const std::string& displayName, const std::string& description);

// Three immediate restarts, reset period 0. Failures are not reported.
void SetRestartOnFailure(const std::string& serviceName);

}  // namespace kyt
