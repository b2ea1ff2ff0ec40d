// Volumes of the model: device name and type, file system, the name tree of
// files that exist, and the filter's instance on each.
#pragma once

#include <cstdint>
#include <string>

#include "tools/kernelrun/fltmgr/flt_state.h"

namespace kyt::kernelrun {

class Machine;

inline constexpr uint32_t kDiskFileSystem = 0x08;     // FILE_DEVICE_DISK_FILE_SYSTEM
inline constexpr uint32_t kNetworkFileSystem = 0x14;  // FILE_DEVICE_NETWORK_FILE_SYSTEM
inline constexpr int kNtfs = 2;
inline constexpr int kMup = 13;

struct VolumeSpec {
    std::u16string device;  // "\Device\HarddiskVolume2"
    uint32_t deviceType = kDiskFileSystem;
    int fileSystem = kNtfs;
};

// The volume's index; a volume mounted while the filter filters gets its
// instance set up at once (as a newly mounted volume).
size_t MountVolume(Machine& machine, const VolumeSpec& spec);
// The volume a full device path lies on (its device name, then "\" or the end),
// mounting a disk volume for an unknown \Device\Name; rest is the path on it.
// Paths that name no device lie on a volume without a device name.
size_t VolumeOf(Machine& machine, const std::u16string& fullPath, std::u16string* rest);
// Marks a file (full device path) as existing below the filter.
void AddExistingFile(Machine& machine, const std::u16string& fullPath);
bool FileExists(const VolumeState& volume, const std::u16string& path);

// ASCII letters folded, as Windows file systems compare names here.
std::u16string FoldAscii(const std::u16string& text);

// Called by the filter model: instance setup on one volume or all of them.
void SetUpInstance(Machine& machine, size_t volume, uint32_t flags);
void SetUpAllInstances(Machine& machine);

}  // namespace kyt::kernelrun
