// CopyFileW(source, destination, FALSE) in shared code: the destination is replaced by
// the source's bytes. The files area has no copy of its own.
#pragma once

#include <string>

#include "platform/errors.h"

namespace kyt::installer {

// The source is opened for reading (other readers allowed), the destination created or
// truncated without sharing; 0 or the first failing call's error.
os::WinError CopyFileReplacing(const std::u16string& source, const std::u16string& destination);

}  // namespace kyt::installer
