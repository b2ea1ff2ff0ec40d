// Names between the host and the core: a FUSE path on a drive becomes the device form the
// Filter Manager would report (\Device\HarddiskVolume3\dir\file, code page 936), and a
// program's host path becomes its image path. A program outside every drive is named
// "\??\unix\<host path with backslashes>", the NT form of Wine's unix namespace (the
// machine's module path uses its Win32 form "\\?\unix\"). A Linux name may hold what no
// Windows name can: such a character becomes "?" (which no Windows name holds either), so
// no text built from a name ever names another place, and the name's NameForm tells the
// core.
#pragma once

#include <cstdint>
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

// Text in code page 936 as Windows would hold it, and its core::NameForm.
struct WindowsText {
    std::string ansi;
    std::uint8_t form = 0;  // core::NameForm; no 936 form outweighs a forbidden character
};

// UTF-8 -> code page 936. A character Windows forbids in names (\ : * ? " < > | and the
// controls) becomes "?", and so does each character without a 936 form (an invalid byte,
// an emoji). The path's "/" become "\".
WindowsText WindowsPathOf(std::string_view utf8Path);

// A process's short name (its comm) in 936 as a record field can carry it: "|" (the
// records' separator) and control characters as "?", as each character without a 936
// form.
std::string ShortNameOf(std::string_view comm);

// "/dir/file" on the drive -> device + "\dir\file" in 936; "/" -> the device alone.
WindowsText DeviceName(const AttachedDrive& drive, std::string_view fusePath);

// The rename or link target the Filter Manager would hand on: "\??\D:\dir\new" in
// UTF-16 (a forbidden character as "?"; the core gives one without a 936 form "?" too).
struct WindowsTarget {
    std::u16string units;
    std::uint8_t form = 0;
};
WindowsTarget RenameTargetOf(const AttachedDrive& drive, std::string_view fusePath);

// The image path of a program file in device form (UTF-16): on the deepest drive whose
// directory holds it, else under "\??\unix"; forbidden characters as "?".
std::u16string ImageDevicePath(const std::vector<AttachedDrive>& drives, std::string_view hostPath);

}  // namespace kyt::hostdrv
