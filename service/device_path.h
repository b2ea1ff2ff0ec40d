// Drive-letter paths to device paths and back through the service's drive map.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kyt {

// Device text ("\Device\HarddiskVolume2") -> drive text ("C:"), narrow, in ascending
// byte order of the device text; every walk goes in that order.
using DeviceDriveMap = std::map<std::string, std::string>;

// The first entry (in map order) whose drive text begins the path, compared with its
// letter case, replaces it: C:\wwwroot becomes \Device\HarddiskVolume2\wwwroot. No
// separator is added or removed; a path that no entry begins (a lower-case drive
// letter, an empty map) comes back unchanged.
std::string ToDevicePath(const DeviceDriveMap& driveMap, std::string_view path);

// The mirror image for the log: the first entry whose device text begins the path,
// compared ignoring the case of ASCII letters, gives way to its drive text.
std::string ToDrivePath(const DeviceDriveMap& driveMap, std::string_view path);

}  // namespace kyt
