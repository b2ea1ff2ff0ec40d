// Whole-file replacement for the host machine's own files (settings, answers queue,
// profile files).
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace kyt::os::host {

// Replaces the file at `path` with `contents` through a temporary file beside it, so a
// reader sees the old file or the new one, never half of one; the temporary never
// stays behind. 29 (write fault) when the temporary cannot be written, else the
// rename's error.
WinError ReplaceFile(const std::string& path, std::string_view contents);

}  // namespace kyt::os::host
