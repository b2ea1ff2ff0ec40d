// Opens the licence agreement page in the user's browser, as the shell's "OPEN" verb
// opens an address (shown normally). Nothing is reported: a page that does not open
// leaves the window as it was.
#pragma once

#include <string>

namespace kyt::installer {

void OpenLicencePage(const std::u16string& address);

}  // namespace kyt::installer
