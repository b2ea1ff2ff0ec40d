// The Windows shell area's COM operations, one file each.
#pragma once

#include <string>

#include "platform/shell.h"

namespace kyt::os::win32 {

WinError SaveLinkFile(const std::u16string& linkPath, const LinkFields& link);
WinError LoadLinkFile(const std::u16string& linkPath, LinkFields& link);
WinError ChooseFolder(const FolderRequest& request, std::u16string& chosen);
// An HRESULT as the seam reports errors: its Windows code when it carries one.
WinError FromHresult(long result);

}  // namespace kyt::os::win32
