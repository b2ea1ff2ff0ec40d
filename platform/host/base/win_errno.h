// errno -> the Windows error code the same failure gives on Windows, for every part of
// the host machine (the seam and the engines report the same number for one failure).
#pragma once

#include <cstdint>

namespace kyt::host {

// 31 (ERROR_GEN_FAILURE) for anything unmapped.
std::uint32_t WinErrorFromErrno(int error);

}  // namespace kyt::host
