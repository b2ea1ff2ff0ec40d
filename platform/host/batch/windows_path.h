// Full Windows paths the way GetFullPathName forms them from a name and a current folder.
#pragma once

#include <string>

namespace kyt::host {

// "C:\a\.\b\..\c" -> "C:\a\c"; a relative name is taken in currentDirectory; "/" counts as
// "\"; ".." never climbs above the root; trailing dots and blanks of a part are dropped.
std::u16string FullWindowsPath(const std::u16string& name, const std::u16string& currentDirectory);

}  // namespace kyt::host
