// The host shell area's larger operations, one file each.
#pragma once

#include <string>

#include "platform/shell.h"

namespace kyt::os::host {

class Machine;

WinError SaveLinkFile(const Machine& machine, const std::u16string& linkPath,
                      const LinkFields& link);
WinError LoadLinkFile(const Machine& machine, const std::u16string& linkPath, LinkFields& link);
WinError ChooseFolder(const Machine& machine, const FolderRequest& request, std::u16string& chosen);

}  // namespace kyt::os::host
