// Finding a running program by its image name, and ending it.
#include <memory>
#include <vector>

#include "common/process_helpers.h"
#include "common/trace.h"

namespace kyt {
namespace {

char16_t FoldAscii(char16_t c) {
    // Only A to Z are folded, independent of the locale; other letters, such as accented ones,
    // must match exactly.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The first name.size() characters of `exeFile` equal `name`, ignoring ASCII case.
bool BeginsWith(const std::u16string& exeFile, const std::u16string& name) {
    // Also keeps `exeFile[i]` within range in the loop below.
    if (exeFile.size() < name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (FoldAscii(exeFile[i]) != FoldAscii(name[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool GetPidByName(const std::u16string& imageName, std::uint32_t& processId) {
    std::vector<os::ProcessEntry> entries;
    if (os::SystemProcesses().Snapshot(entries) != os::kErrorSuccess) {
        return false;
    }
    for (const os::ProcessEntry& entry : entries) {
        // This is a prefix match: "KytGd" finds "KytGdSvc.exe", and an empty name matches the
        // first entry. The order of the snapshot decides between several matches.
        if (BeginsWith(entry.exeFile, imageName)) {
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
