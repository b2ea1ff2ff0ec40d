// The two steps of Machine::MapPath, apart so that an open can try the path as written
// before any look at the folders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace kyt::os::host {

class Machine;

// A Windows path taken apart: the drive's host directory and the UTF-8 components left
// after ".", "..", the trailing periods and Wow64 redirection.
struct DrivePath {
    std::string directory;
    std::vector<std::string> names;
};

// The parsing of MapPath, without touching the file system; its errors (3, 123).
WinError SplitDrivePath(const Machine& machine, std::u16string_view windowsPath, bool wildcards,
                        DrivePath& path);

// The host path with every component as written.
std::string PathAsWritten(const DrivePath& path);

// The host path MapPath gives: each component as written when it exists, else the
// folder's name equal to it ignoring ASCII case, the missing rest as written.
std::string ResolveDrivePath(const DrivePath& path);

}  // namespace kyt::os::host
