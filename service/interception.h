// One interception as the service writes it everywhere: the record's six fields with the
// time of writing, the process's account and both paths in drive-letter form. The day's
// log line, the JSON line and the event are all made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "service/device_path.h"

namespace kyt {

class ProcessAccounts;

struct Interception {
    os::LocalTime time;
    // Code page 936, as the driver and the lookups give them.
    std::string verdict;          // "拦截", or "未拦截" for an operation let through in audit
    std::string processIdText;    // field 2 as the driver wrote it
    std::uint32_t processId = 0;  // as ParseProcessId reads it
    std::string processName;
    std::string image;  // drive-letter form where the map knows the device
    std::string operation;
    std::string path;  // drive-letter form
    bool accountFound = false;
    std::string account;  // "未知" when not found
};

// "verdict|pid|name|image|operation|path"; nothing unless there are exactly six
// non-empty fields.
std::optional<Interception> ReadInterception(std::string_view record, const os::LocalTime& time,
                                             ProcessAccounts& accounts,
                                             const DeviceDriveMap& driveMap);

// Whether the verdict is the one of an operation recorded but not refused ("未拦截").
bool IsRecordedOnly(std::string_view verdict);

}  // namespace kyt
