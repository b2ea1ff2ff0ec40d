// The FUSE operations of one drive's filter: each request is judged, then served on the
// drive's lower directory (the descriptor opened before the mount), never through the
// mount itself. Files are made as the caller would make them: its owner and group.
#pragma once

#define FUSE_USE_VERSION 312
#include <fuse.h>

namespace kyt::hostdrv {

const fuse_operations& FilterOperations();

}  // namespace kyt::hostdrv
