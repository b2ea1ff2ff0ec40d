/*
 * Collects the entries of a folder whose whole name is a decimal number of at most 32 bits.
 */
#include "platform/host/process/pid_listing.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "platform/host/process/raw_io.h"

namespace kyt::host {

std::vector<uint32_t> ListPidNamedEntries(const std::string& folder) {
    std::vector<uint32_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        return pids;
    }
    while (dirent* item = readdir(dir.get())) {
        const char* name = item->d_name;
        uint64_t pid = 0;
        // The number must reach the end of the name, so "1234" is taken while "1234.exit" is
        // passed over.
        if (raw::ParseDecimal(&name, &pid) && *name == '\0' && pid <= UINT32_MAX) {
            pids.push_back(static_cast<uint32_t>(pid));
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace kyt::host
