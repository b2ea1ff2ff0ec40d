// Seam area: replacing one file by another in a single step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING), so a reader sees the old file or the new one, never half.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

class FileReplace {
  public:
    virtual ~FileReplace() = default;
    // Moves `from` over `to` (both full Windows paths on one volume); `to` may exist.
    virtual WinError MoveOver(const std::u16string& from, const std::u16string& to) = 0;
};

template <>
FileReplace& DefaultArea<FileReplace>();

inline FileReplace& FileReplacer() {
    return Seam<FileReplace>::Get();
}

}  // namespace kyt::os
