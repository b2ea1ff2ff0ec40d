// Places the protection driver of the machine's processor width into the system's
// drivers folder: written into the installation folder first, then copied over.
#pragma once

#include <string>

#include "platform/processes.h"

namespace kyt::installer {

enum class DriverPlacement {
    Placed,
    NotLoaded,   // the driver resource cannot be loaded
    NotWritten,  // the staging file in the installation folder cannot be written
    NotCopied,   // the copy into the drivers folder failed; the staging file stays
};

// 64-bit Windows (a Wow64 process): resource "SYS" 120 as "KytGuard64.sys", copied with
// file-system redirection off so that it lands in the real system folder; otherwise
// "SYS" 119 as "KytGuard.sys". On success `driverPath` is the file in the drivers folder.
DriverPlacement PlaceDriver(const std::u16string& installDir, os::ModuleHandle module,
                            std::u16string& driverPath);

// "KytGuard64.sys" for 64-bit Windows, else "KytGuard.sys".
std::u16string DriverFileName(bool wow64);

}  // namespace kyt::installer
