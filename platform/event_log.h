// Seam area: the Application event log (RegisterEventSourceW / ReportEventW). The host
// machine keeps its own event log file under the root and also hands every event to the
// Linux system log (syslog(3)).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

// The event types of ReportEvent (EVENTLOG_ERROR_TYPE, _WARNING_TYPE, _INFORMATION_TYPE).
enum class EventLevel : std::uint16_t { kError = 1, kWarning = 2, kInformation = 4 };

// One insertion string. Windows passes only the values, in order (%1, %2, ... of the
// source's message file); the name, and whether the value is a number, are for the
// host's logs, which have no message file to name them.
struct EventField {
    std::string_view name;
    std::u16string value;
    bool number = false;
};

class EventLog {
  public:
    virtual ~EventLog() = default;
    // One event of `source` with the message `eventId`; the error code, 0 on success.
    virtual WinError Report(std::u16string_view source, EventLevel level, std::uint32_t eventId,
                            const std::vector<EventField>& fields) = 0;
};

template <>
EventLog& DefaultArea<EventLog>();

inline EventLog& EventLogs() {
    return Seam<EventLog>::Get();
}

}  // namespace kyt::os
