// Whole writes to a descriptor, and appends to the host machine's shared record files.
#pragma once

#include <string>
#include <string_view>

namespace kyt::host {

// Writes all of `data`, going on after EINTR and short writes; false on any failure.
bool WriteAll(int fd, std::string_view data);

// Appends `data` to the file at `path` (created 0644) with one write under an exclusive
// whole-file lock, so that concurrent programs never interleave their records.
bool AppendLocked(const std::string& path, std::string_view data);

}  // namespace kyt::host
