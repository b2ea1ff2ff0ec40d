// Texts the installer window shows that come from the machine: the proposed directory
// of a fresh installation and the free-space label.
#pragma once

#include <string>

namespace kyt::installer {

// "D:\KytSoft\Guard_" when the free space of "D:\" is known, else "C:\KytSoft\Guard_",
// followed by six random digits.
std::u16string ProposeInstallDirectory();

struct FreeSpaceLabel {
    bool known = false;
    std::u16string text;  // "剩余空间:%dMB", or "剩余空间:未知" for none or 0
};

// The label for the free space of the volume holding `path` (the window passes the
// first three characters of the directory, or a dropped path).
FreeSpaceLabel FreeSpaceLabelFor(const std::u16string& path);

}  // namespace kyt::installer
