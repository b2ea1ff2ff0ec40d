#include "service/device_path.h"

namespace kyt {

// Only a drive text at the very start is replaced: a drive text found further in would
// make the result drop characters that are not the drive and keep the ones that are.
std::string ToDevicePath(const DeviceDriveMap& driveMap, std::string_view path) {
    for (const auto& [device, drive] : driveMap) {
        if (path.substr(0, drive.size()) == drive) {
            return device + std::string(path.substr(drive.size()));
        }
    }
    return std::string(path);
}

}  // namespace kyt
