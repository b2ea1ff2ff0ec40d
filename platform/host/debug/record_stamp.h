// What the host machine's record files note of a call: the local time and the
// file name of the running program.
#pragma once

#include <string>

namespace kyt::os::host {

// "2024-05-01 13:07:09.123"
std::string RecordTimeText();
// The file name of /proc/self/exe, read once.
const std::string& RunningProgramName();

}  // namespace kyt::os::host
