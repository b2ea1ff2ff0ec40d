// Shuts an installation down before it is overwritten: the console ended, both services
// sent the stop control, the program files and the driver file deleted. The configuration,
// the record, the registrations, the shortcuts and the uninstall entry stay.
#pragma once

#include <string>

namespace kyt::installer {

// Every failure is ignored; always true.
bool ShutDownInstallation(const std::u16string& installDir);

}  // namespace kyt::installer
