// Seam area: a folder's own access list, so that only administrators can put files in it.
// Windows: owner Administrators; Administrators and SYSTEM full control, Everyone read and
// execute; nothing inherited from the parent, the entries inherited by what lies inside.
// Host: owned by the account the program runs as (root in any real installation, which
// the host driver needs) with no write for group or others.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

class FolderAccess {
  public:
    virtual ~FolderAccess() = default;
    // `folder` is a full Windows path of an existing folder.
    virtual WinError RestrictToAdministrators(const std::u16string& folder) = 0;
};

template <>
FolderAccess& DefaultArea<FolderAccess>();

inline FolderAccess& FolderAccessRights() {
    return Seam<FolderAccess>::Get();
}

}  // namespace kyt::os
