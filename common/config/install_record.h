// KytGuard.db, the installation record in the Windows folder: which version was
// installed where and when, and the service's start marker SYSOK.
#pragma once

#include <string>
#include <string_view>

namespace kyt {

inline constexpr std::u16string_view kInstallRecordName = u"\\KytGuard.db";
// Where the service and the console look for the record, whatever the Windows folder.
inline constexpr std::u16string_view kStartMarkerFile = u"C:\\Windows\\KytGuard.db";

// The Windows folder followed by "\KytGuard.db".
std::u16string InstallRecordPath(std::u16string_view windowsFolder);

// The five lines, each ended by CR LF, in code page 936: "[kyt]", "version=...",
// "apppath=...", "settime=" + the time stamp, "SYSOK=1".
std::string BuildInstallRecord(std::u16string_view version, std::u16string_view installDir,
                               std::string_view timeStamp);

// Writes the record with the current local time as the whole file, replacing an earlier
// one (so SYSOK is "1" again). A failure is traced by the file helper and not reported.
bool WriteInstallRecord(const std::u16string& recordPath, std::u16string_view version,
                        std::u16string_view installDir);

// True when SYSOK in section "kyt" is exactly "1"; a missing file, section or key
// reads as "1".
bool ReadStartMarker(const std::u16string& file = std::u16string(kStartMarkerFile));

// Sets SYSOK through the profile functions; the record's other keys stay.
bool WriteStartMarker(std::u16string_view value,
                      const std::u16string& file = std::u16string(kStartMarkerFile));

}  // namespace kyt
