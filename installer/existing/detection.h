// Detection of an installed version, run once when the installer window initialises.
#pragma once

#include <string>

namespace kyt::installer {

struct InstalledProduct {
    bool found = false;
    std::u16string version;    // "%d.%d.%d.%d", the installed service program's file version
    std::u16string directory;  // the service program's folder, without trailing backslash
};

// A registered "KytGdSvc" whose program carries a file version is an installation. A
// registration whose program has no readable version is deleted: a broken earlier
// installation counts as none.
InstalledProduct DetectInstallation();

}  // namespace kyt::installer
