#include "platform/host/process/snapshot.h"

#include <algorithm>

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

}  // namespace

std::vector<uint32_t> ListProcessIds() {
    return ListPidNamedEntries("/proc");
}

std::vector<ProcessEntry> TakeProcessSnapshot(const std::string& root) {
    std::vector<ProcessEntry> entries;
    std::vector<uint32_t> known = ListTableEntries(root);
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
        } else {
            entry.imageName = Utf8ToUtf16(stat.comm);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kyt::host
