#include "platform/host/process/snapshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/host/process/pid_listing.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/process/process_table.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

std::u16string BaseName(const std::u16string& windowsPath) {
    size_t cut = windowsPath.find_last_of(u"\\/");
    return cut == std::u16string::npos ? windowsPath : windowsPath.substr(cut + 1);
}

std::string NormalRoot(const std::string& root) {
    std::string normal = std::filesystem::path(root).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// A program another host machine started (its KYT_HOST_ROOT names another root) is not a
// process of this machine, though Linux shows it to every machine.
bool OfAnotherMachine(uint32_t pid, const std::string& normalRoot) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    constexpr std::string_view kVariable = "KYT_HOST_ROOT=";
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        if (entry.compare(0, kVariable.size(), kVariable) == 0) {
            return NormalRoot(entry.substr(kVariable.size())) != normalRoot;
        }
    }
    return false;  // unreadable or unset: a process of the machine's Linux
}

}  // namespace

std::vector<uint32_t> ListProcessIds() {
    return ListPidNamedEntries("/proc");
}

std::vector<ProcessEntry> TakeProcessSnapshot(const std::string& root) {
    std::vector<ProcessEntry> entries;
    std::vector<uint32_t> known = ListTableEntries(root);
    const std::string normalRoot = NormalRoot(root);
    for (uint32_t pid : ListProcessIds()) {
        ProcStat stat;
        // An ended process waiting to be reaped is no longer in a Windows snapshot.
        if (!ReadProcStat(pid, &stat) || stat.state == 'Z') {
            continue;
        }
        ProcessEntry entry{pid, stat.parentPid, {}};
        std::optional<TableEntry> started;
        if (std::binary_search(known.begin(), known.end(), pid)) {
            started = ReadTableEntry(root, pid, stat.startTime);
        }
        if (started) {
            entry.parentPid = started->parentPid;
            entry.imageName = BaseName(started->windowsImage);
        } else if (OfAnotherMachine(pid, normalRoot)) {
            continue;
        } else {
            entry.imageName = Utf8ToUtf16(stat.comm);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kyt::host
