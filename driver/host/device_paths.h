// Names between the host and the core: a FUSE path on a drive becomes the device form the
// Filter Manager would report (\Device\HarddiskVolume3\dir\file, code page 936), a device
// path goes back to the drive's lower directory for the existence test, and a program's
// host path becomes its image path. A program outside every drive is named
// "\??\unix\<host path with backslashes>", the NT form of Wine's unix namespace (the
// machine's module path uses its Win32 form "\\?\unix\").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::hostdrv {

struct AttachedDrive {
    char letter = 'C';
    std::string device;     // "\Device\HarddiskVolume2"
    std::string directory;  // absolute host directory, no trailing "/"
    int lowerFd = -1;       // O_PATH descriptor of the directory, opened before the mount
};

// UTF-8 -> code page 936; nullopt when a character has no 936 form (the request then
// passes unjudged: fail open).
std::optional<std::string> Utf8To936(std::string_view utf8);

// "/dir/file" on the drive -> device + "\dir\file" in 936; "/" -> the device alone.
std::optional<std::string> DeviceName(const AttachedDrive& drive, std::string_view fusePath);

// The rename target the Filter Manager would hand on: "\??\D:\dir\new" in UTF-16.
std::u16string RenameTargetOf(const AttachedDrive& drive, std::string_view fusePath);

struct LowerPath {
    const AttachedDrive* drive = nullptr;
    std::string relative;  // "." for the drive's root, else "dir/file"
};

// A device path (936, no trailing "\") back to its drive and the path below it.
std::optional<LowerPath> LowerPathOf(const std::vector<AttachedDrive>& drives,
                                     std::string_view devicePath);
// The same on one known drive; nullopt when the path is not on it.
std::optional<LowerPath> LowerPathOn(const AttachedDrive& drive, std::string_view devicePath);

// The image path of a program file in device form (UTF-16): on the deepest drive whose
// directory holds it, else under "\??\unix".
std::u16string ImageDevicePath(const std::vector<AttachedDrive>& drives, std::string_view hostPath);

// The FUSE path below the mount ("/a/b" -> "a/b", "/" -> "."), for the *at calls.
std::string RelativeOf(std::string_view fusePath);

}  // namespace kyt::hostdrv
