// Windows share modes across processes, kept as open-file-description (OFD) locks
// on bytes far beyond any real data. Each open takes a shared lock on a byte for
// every access it holds and for every sharing it refuses, then looks for a
// conflicting lock held by any other open (neighbouring bytes in one call; every program
// on a machine must use the same byte order). Locks vanish with the descriptor, so a
// crashed process never leaves a file locked. Two opens racing for the same file
// can both see each other and both fail with 32; neither ever wrongly succeeds.
#pragma once

#include <cstdint>

#include "platform/errors.h"

namespace kyt::os::host {

// `fd` must be open for reading. 32 on a conflict (the caller closes `fd`).
WinError TakeShareLocks(int fd, std::uint32_t access, std::uint32_t share);
// 32 when an open of the file refuses deletion.
WinError CheckDeleteAllowed(int fd);

}  // namespace kyt::os::host
