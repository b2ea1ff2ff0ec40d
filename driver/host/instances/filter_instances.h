// The host Filter Manager's view of running minifilters: each loaded host driver keeps
// <root>/run/fltmgr/<service>.instances (its name, altitude, process and one line per
// attached volume with the FUSE mount over it), which `kythost fltmc` lists and the service
// manager's supervisor reads to unmount what a driver left behind when it died.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::hostdrv {

struct FilterInstance {
    std::string volume;        // "C:"
    std::string instanceName;  // "KytGuard Instance"
    std::string altitude;      // "370020"
    std::string tag;           // the mount's fsname, see InstanceTag
    std::string mountPath;     // absolute host directory the filter is mounted on
};

struct FilterRecord {
    std::string name;
    std::string altitude;
    int frame = 0;
    pid_t pid = 0;
    std::vector<FilterInstance> instances;
};

std::string FilterRecordFolder(const std::string& root);
std::string FilterRecordPath(const std::string& root, std::string_view serviceName);

// The fsname a filter mount of this machine carries, so nothing foreign is unmounted.
std::string InstanceTag(const std::string& root, char letter);

std::string FormatFilterRecord(const FilterRecord& record);
std::optional<FilterRecord> ParseFilterRecord(std::string_view text);

// Replaced as a whole (temporary file, rename); false when it cannot be written.
bool WriteFilterRecord(const std::string& root, std::string_view serviceName,
                       const FilterRecord& record);
std::optional<FilterRecord> ReadFilterRecord(const std::string& path);
// Every record under the folder, by file name.
std::vector<FilterRecord> ReadFilterRecords(const std::string& root);
void RemoveFilterRecord(const std::string& root, std::string_view serviceName);

struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// /proc/self/mountinfo lines, octal escapes (\040) undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
std::vector<MountEntry> ReadMountInfo();

// The instance is mounted now: a FUSE mount at its path whose source is its tag.
bool IsInstanceMounted(const std::vector<MountEntry>& mounts, const FilterInstance& instance);

// Fail open for a driver that ended without unloading: every instance of its record that
// mountinfo confirms is unmounted lazily (umount2 MNT_DETACH, else fusermount3 -uz), then
// the record goes. Returns the number of mounts detached.
int DetachFilterInstances(const std::string& root, std::string_view serviceName);

}  // namespace kyt::hostdrv
