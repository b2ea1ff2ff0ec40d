// Free space, file versions and the drive letters behind device paths.
#include <cstdio>
#include <limits>
#include <vector>

#include "common/shell_helpers.h"
#include "platform/shell.h"
#include "platform/volumes.h"

namespace kyt {
namespace {

// QueryDosDeviceA fills a buffer of this many characters, its zero included.
constexpr std::size_t kTargetBuffer = 260;

}  // namespace

bool GetDiskFreeMB(const std::u16string& path, std::int32_t& megabytes) {
    std::uint64_t freeBytes = 0;
    if (os::SystemShell().DiskFreeBytes(path, freeBytes) != os::kErrorSuccess) {
        return false;
    }
    // Both divisions round down: 5,000,000 bytes give 4, and 1,048,575 bytes give 0, which is
    // stored although the result is then false.
    std::uint64_t mib = freeBytes / 1024 / 1024;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // The limit is applied before the cast, because from 2^31 MiB (2 PiB) upwards the number no
    // longer fits the signed result.
    megabytes = static_cast<std::int32_t>(mib < kMax ? mib : kMax);
    return megabytes > 0;
}

bool GetFileVersionString(const std::u16string& path, std::u16string& version) {
    os::FileVersion words;
    if (os::SystemShell().ReadFileVersion(path, words) != os::kErrorSuccess) {
        return false;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(words.fileVersionMS >> 16),
                  static_cast<int>(words.fileVersionMS & 0xFFFF),
                  static_cast<int>(words.fileVersionLS >> 16),
                  static_cast<int>(words.fileVersionLS & 0xFFFF));
    // Widening character by character is exact here, since the text holds just digits and dots.
    version.assign(text, text + std::char_traits<char>::length(text));
    return true;
}

std::map<std::string, std::string> GetDeviceDriveMap() {
    std::map<std::string, std::string> map;
    std::string list;
    if (os::SystemVolumes().DriveStrings(list) != os::kErrorSuccess) {
        // A failed query looks the same to the caller as a machine without mapped drives.
        return map;
    }
    // Entries of four characters: the letter, a colon, a backslash and a zero.
    for (std::size_t at = 0; at + 2 <= list.size() && list[at] != '\0'; at += 4) {
        // The backslash is left out: "C:\" at 0 gives "C:", and the next entry starts at 4.
        std::string drive = list.substr(at, 2);
        std::vector<std::string> targets;
        if (os::SystemVolumes().DosDeviceTargets(drive, targets) == os::kErrorSuccess &&
            !targets.empty() && targets.front().size() < kTargetBuffer) {
            map[targets.front()] = drive;
        }
    }
    return map;
}

}  // namespace kyt
