// Shuts an installation down before it is overwritten: the console ended and both services
// sent the stop control. Its files stay until the new ones replace them, so the machine is
// never left without the programs of one installation or the other.
#pragma once

#include <string>

namespace kyt::installer {

// Every failure is ignored; always true.
bool ShutDownInstallation();

}  // namespace kyt::installer
