// The entries of a folder that are named by a process id (/proc, the process table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt::host {

// The decimal names up to UINT32_MAX, sorted; empty when the folder cannot be read.
std::vector<uint32_t> ListPidNamedEntries(const std::string& folder);

}  // namespace kyt::host
