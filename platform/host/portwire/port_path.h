// Where a port object name lives on a host machine: <root>/run/ports/<name>.port. The
// name loses one leading "\" and is folded to lower-case ASCII, as the object manager
// compares it ignoring case; every byte of its UTF-8 other than [a-z0-9_-] is written
// %HH, so no name reaches outside the folder.
#pragma once

#include <string>
#include <string_view>

namespace kyt::hostport {

std::string PortFolder(const std::string& machineRoot);
std::string PortSocketFile(const std::string& machineRoot, std::u16string_view portName);

}  // namespace kyt::hostport
