/*
 * Gathers both service states, the config view and the time into one snapshot.
 */
#include "console/state/snapshot.h"

#include "common/shell_helpers.h"

namespace kyt::console {

std::u16string OwnConfigPath() {
    // Nothing is put between the two, so the folder has to end with its separator.
    return GetModuleFolder() + kConfigFileName;
}

ConsoleSnapshot TakeSnapshot(const std::u16string& configPath) {
    ConsoleSnapshot snapshot;
    snapshot.service = ReadServiceState(kAppServiceName);
    snapshot.driver = ReadServiceState(kDriverServiceName);
    snapshot.config = ReadConfigView(configPath);
    snapshot.takenAt = os::SystemClock().Now();
    return snapshot;
}

}  // namespace kyt::console
