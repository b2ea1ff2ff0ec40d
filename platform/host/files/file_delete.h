// DeleteFileW on a host path of the machine: 5 for a folder or the image of a running
// program, 32 while an open of the file refuses deletion sharing.
#pragma once

#include <string>

#include "platform/errors.h"

namespace kyt::os::host {

WinError DeleteHostFile(const std::string& hostPath);

}  // namespace kyt::os::host
