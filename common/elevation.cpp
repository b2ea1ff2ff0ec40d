// Running with administrator rights.
#include <cstdlib>
#include <memory>

#include "common/process_helpers.h"
#include "common/shell_helpers.h"

namespace kyt {

void EnsureAdministrator() {
    if (os::SystemProcesses().IsAdministrator()) {
        return;
    }
    // Blocks until the elevated copy ends. That copy passes the check above and carries on with
    // the work, while this one only exits.
    RunAsAdministrator(GetModulePath());
    std::exit(0);
}

void RunAsAdministrator(const std::u16string& programPath) {
    std::unique_ptr<os::Process> elevated;
    if (os::SystemProcesses().StartElevated(programPath, elevated) != os::kErrorSuccess) {
        return;
    }
    // A successful start through the shell need not yield a process handle.
    if (elevated) {
        elevated->Wait(os::kInfinite);
    }
}

bool EnableDebugPrivilege() {
    return os::SystemProcesses().EnablePrivilege(u"SeDebugPrivilege") == os::kErrorSuccess;
}

}  // namespace kyt
