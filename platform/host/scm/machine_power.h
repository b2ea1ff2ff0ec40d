// Machine start and end: `kythost boot` and `kythost shutdown`.
#pragma once

#include <string>
#include <vector>

#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

struct ServiceOutcome {
    std::u16string name;
    WinError error = kOk;
};

// `error` is why the machine could do nothing at all (1015 a damaged registry, 5 a user the
// machine keeps out); then no service was touched.
struct PowerOutcome {
    WinError error = kOk;
    std::vector<ServiceOutcome> services;
};

// Starts every service whose "Start" is automatic (and drivers with boot or system start):
// drivers before own-process services, each in the order of its start type and name, and
// every service after its dependencies. Services already running count as started (0).
PowerOutcome BootMachine(const std::string& root);

// From now until the next boot no service is restarted. Sends the shutdown control to every
// running own-process service that accepts it, waits until they have ended or `timeoutMs`
// has passed, ends the rest, then stops the drivers (ending those that do not unload), and
// returns once their supervisors have recorded the end and gone. The outcome of a service
// is 0 when it ended by itself, 1053 when it had to be ended.
PowerOutcome ShutdownMachine(const std::string& root, int timeoutMs = 20000);

}  // namespace kyt::hostscm
