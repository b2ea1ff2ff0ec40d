// Finding a running program by its image name, and ending it.
#include <memory>
#include <vector>

#include "common/process_helpers.h"
#include "common/text.h"
#include "common/trace.h"

namespace kyt {

bool GetPidByName(const std::u16string& imageName, std::uint32_t& processId) {
    std::vector<os::ProcessEntry> entries;
    if (os::SystemProcesses().Snapshot(entries) != os::kErrorSuccess) {
        return false;
    }
    for (const os::ProcessEntry& entry : entries) {
        // The whole name: "KytGuard.exe" must not end "KytGuard.exe.bak.exe".
        if (EqualIgnoringAsciiCase(entry.exeFile, imageName)) {
            processId = entry.processId;
            return true;
        }
    }
    return false;
}

void KillProcessByName(const std::u16string& imageName) {
    std::uint32_t processId = 0;
    if (!GetPidByName(imageName, processId)) {
        WideTrace("GetPidByName false");
        return;
    }
    WideTrace("pid = %d", static_cast<int>(processId));
    // Must come before the open, since the privilege lets it reach processes of other accounts.
    // The result is ignored: without the privilege the open may still succeed, and if not, its
    // error is traced.
    EnableDebugPrivilege();
    std::unique_ptr<os::Process> process;
    os::WinError error = os::SystemProcesses().Open(os::kProcessAllAccess, processId, process);
    if (error != os::kErrorSuccess) {
        WideTrace("OpenProcess false %d", static_cast<int>(error));
        return;
    }
    process->Terminate(0);
}

}  // namespace kyt
