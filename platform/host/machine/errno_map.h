// errno -> the Windows error code the same failure gives on Windows.
#pragma once

#include <string>

#include "platform/errors.h"

namespace kyt::os::host {

WinError FromErrno(int error);
// ENOENT is 2 when the parent folder exists and 3 when it does not, as on Windows.
WinError FromErrnoForPath(int error, const std::string& hostPath);

}  // namespace kyt::os::host
