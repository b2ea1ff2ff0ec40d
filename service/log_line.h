// One interception as a line of the day's log file, and the append of that line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "service/device_path.h"
#include "service/interception.h"

namespace kyt {

class ProcessAccounts;

inline constexpr std::size_t kMaxLogLineBytes = 4095;

// "%2d:%02d:%02d": the hour padded with a blank.
std::string LogClockText(const os::LocalTime& time);

// The time, then TAB-separated the verdict, the process's account ("未知" when not
// found), name(pid), the image path and the file path in drive-letter form and the
// operation between them.
std::string LogLineOf(const Interception& interception);

// "verdict|pid|name|image|operation|path" as LogLineOf writes it. Nothing unless there
// are exactly six non-empty fields.
std::optional<std::string> BuildLogLine(std::string_view record, const os::LocalTime& time,
                                        ProcessAccounts& accounts, const DeviceDriveMap& driveMap);

// At most 4,095 bytes, never ending in the first byte of a double-byte character.
std::string CutLogLine(std::string line);

// "%4d-%02d-%02d.log" of the local date, in the log folder.
std::string LogFilePath(const std::string& logFolder, const os::LocalTime& date);

// Opens the file of `date` (made when missing), appends the cut line and 0D 0D 0A,
// closes it. "fopen false  %s   【%d】" when it cannot be opened; the line is lost.
void AppendLogLine(const std::string& logFolder, std::string_view line, const os::LocalTime& date);
// The same for today.
void AppendLogLine(const std::string& logFolder, std::string_view line);

}  // namespace kyt
