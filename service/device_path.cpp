#include "service/device_path.h"

#include <algorithm>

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

namespace {

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithFolded(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
}

}  // namespace

// Device texts are ASCII: a lead byte of code page 936 in the path ends the match before
// its trail byte could be folded.
std::string ToDrivePath(const DeviceDriveMap& driveMap, std::string_view path) {
    for (const auto& [device, drive] : driveMap) {
        if (StartsWithFolded(path, device)) {
            return drive + std::string(path.substr(device.size()));
        }
    }
    return std::string(path);
}

}  // namespace kyt
