// Service control helpers over the service control manager: services are named by ANSI
// text ("KytGDSvc", "KytGuard"), which the manager compares without regard to case. Every
// handle an operation opens is closed before it returns; only StartServiceByName traces.
#pragma once

#include <string>

namespace kyt {

// True when the service is registered, whatever its state.
bool ServiceExists(const std::string& name);
// True only when this call's start request succeeded (false also for a running service).
bool StartServiceByName(const std::string& name);
// True when the stop control was accepted or the service reports that it is stopped. Does
// not wait for the service to stop.
bool StopServiceByName(const std::string& name);
// Sends the stop control (outcome ignored), then marks the service for deletion; true when
// it was marked. A service that still runs stays registered until it stops.
bool DeleteServiceByName(const std::string& name);

}  // namespace kyt
