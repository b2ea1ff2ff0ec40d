// Conversions between FUSE paths, device paths and image paths.
#include "driver/host/device_paths.h"

#include <algorithm>

#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

// The cast matters where char is signed: a byte such as 0xB0 would be negative there and pass as
// below 0x80. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Backslashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Tells whether path is the device itself or something below it, folding ASCII letters only, so
// "\device\harddiskvolume2\a" matches "\Device\HarddiskVolume2".
bool DeviceHeads(std::string_view path, std::string_view device) {
    if (path.size() < device.size()) {
        return false;
    }
    for (std::size_t i = 0; i < device.size(); ++i) {
        char a = path[i];
        char b = device[i];
        if (a >= 'a' && a <= 'z') {
            a = static_cast<char>(a - 32);
        }
        if (b >= 'a' && b <= 'z') {
            b = static_cast<char>(b - 32);
        }
        if (a != b) {
            return false;
        }
    }
    // The prefix must end at a component boundary: "\Device\HarddiskVolume20\a" begins with
    // "\Device\HarddiskVolume2" but the next character is "0", so it is no match.
    return path.size() == device.size() || path[device.size()] == '\\';
}

// "dir\file" in 936 below a device -> "dir/file" in UTF-8 below the drive's directory.
std::string LowerRelative(std::string_view rest) {
    if (rest.empty()) {
        return ".";
    }
    // ASCII is the same in both: only other names need the converter (an iconv_open).
    std::string relative =
        IsAscii(rest) ? std::string(rest) : host::Utf16ToUtf8(host::AnsiToUtf16(rest));
    // Done after the conversion, because the second byte of a 936 character can be 0x5C, the code
    // of a backslash. In UTF-8 that byte is a backslash and nothing else.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

}  // namespace

std::optional<std::string> Utf8To936(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);  // ASCII is the same in 936
    }
    std::string ansi = host::Utf16ToAnsi(host::Utf8ToUtf16(utf8));
    // Both directions put '?' for what they cannot carry; a round trip shows it.
    if (host::Utf16ToUtf8(host::AnsiToUtf16(ansi)) != utf8) {
        return std::nullopt;
    }
    return ansi;
}

std::optional<std::string> DeviceName(const AttachedDrive& drive, std::string_view fusePath) {
    std::optional<std::string> path = Utf8To936(fusePath == "/" ? std::string_view() : fusePath);
    if (!path) {
        return std::nullopt;
    }
    // Replacing "/" in 936 text is sound: second bytes start at 0x40, above the slash's 0x2F.
    return drive.device + Backslashes(*path);
}

// The name stays UTF-8 until the final conversion and never passes through 936, so unlike
// DeviceName this has no nullopt case.
std::u16string RenameTargetOf(const AttachedDrive& drive, std::string_view fusePath) {
    std::string win = std::string("\\??\\") + drive.letter + ":" + Backslashes(fusePath);
    return host::Utf8ToUtf16(win);
}

std::optional<LowerPath> LowerPathOn(const AttachedDrive& drive, std::string_view devicePath) {
    if (!DeviceHeads(devicePath, drive.device)) {
        return std::nullopt;
    }
    std::string_view rest = devicePath.substr(drive.device.size());
    // The result is used relative to a directory descriptor; a leading slash would make it
    // absolute and the descriptor would be ignored. The bare device ends up empty here and becomes
    // ".".
    while (!rest.empty() && rest.front() == '\\') {
        rest.remove_prefix(1);
    }
    // The result points at the caller's drive, so that drive must outlive it and stay where it is
    // in memory.
    return LowerPath{&drive, LowerRelative(rest)};
}

std::optional<LowerPath> LowerPathOf(const std::vector<AttachedDrive>& drives,
                                     std::string_view devicePath) {
    for (const AttachedDrive& drive : drives) {
        if (std::optional<LowerPath> lower = LowerPathOn(drive, devicePath)) {
            return lower;
        }
    }
    return std::nullopt;
}

std::u16string ImageDevicePath(const std::vector<AttachedDrive>& drives,
                               std::string_view hostPath) {
    const AttachedDrive* best = nullptr;
    for (const AttachedDrive& drive : drives) {
        const std::string& dir = drive.directory;
        // The strict size test comes first, so indexing at dir.size() stays in range; it also
        // means the drive's directory itself is not inside.
        bool inside = hostPath.size() > dir.size() && hostPath.substr(0, dir.size()) == dir &&
                      hostPath[dir.size()] == '/';
        // The longest directory wins: with drives at "/srv/c" and "/srv/c/d", the program
        // "/srv/c/d/x.exe" gets the second drive's device followed by "\x.exe".
        if (inside && (best == nullptr || dir.size() > best->directory.size())) {
            best = &drive;
        }
    }
    if (best == nullptr) {
        return host::Utf8ToUtf16("\\??\\unix" + Backslashes(hostPath));
    }
    return host::Utf8ToUtf16(best->device + Backslashes(hostPath.substr(best->directory.size())));
}

std::string RelativeOf(std::string_view fusePath) {
    while (!fusePath.empty() && fusePath.front() == '/') {
        fusePath.remove_prefix(1);
    }
    return fusePath.empty() ? std::string(".") : std::string(fusePath);
}

}  // namespace kyt::hostdrv
