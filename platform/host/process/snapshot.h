// Process snapshots, the host machine's CreateToolhelp32Snapshot: the live processes of
// /proc in pid order, named as Windows shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt::host {

struct ProcessEntry {
    uint32_t pid = 0;
    uint32_t parentPid = 0;
    // The base name of the Windows image for a program the machine started
    // ("KytGuard.exe"), else the kernel's short name of the process.
    std::u16string imageName;
};

std::vector<ProcessEntry> TakeProcessSnapshot(const std::string& root);

// Live pids of /proc in increasing order (zombies included).
std::vector<uint32_t> ListProcessIds();

}  // namespace kyt::host
