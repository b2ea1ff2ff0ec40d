// Host event log: each event is a record of the machine's event log file and a message
// of the Linux system log. The system log gets it even when the file cannot be written.
#include <unistd.h>

#include <cerrno>

#include "platform/event_log.h"
#include "platform/host/base/win_errno.h"
#include "platform/host/debug/event_record.h"
#include "platform/host/debug/record_stamp.h"
#include "platform/host/machine/machine.h"
#include "platform/host/seam/system_log.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace {

const char* LevelName(EventLevel level) {
    switch (level) {
        case EventLevel::kError:
            return "Error";
        case EventLevel::kWarning:
            return "Warning";
        case EventLevel::kInformation:
            break;
    }
    return "Information";
}

class HostEventLog final : public EventLog {
  public:
    WinError Report(std::u16string_view source, EventLevel level, std::uint32_t eventId,
                    const std::vector<EventField>& fields) override {
        host::EventRecord record;
        record.time = host::RecordTimeText();
        record.pid = static_cast<long>(::getpid());
        record.program = host::RunningProgramName();
        record.source = Utf16ToUtf8(source);
        record.level = LevelName(level);
        record.eventId = eventId;
        for (const EventField& field : fields) {
            record.fields.emplace_back(std::string(field.name), Utf16ToUtf8(field.value));
        }
        errno = 0;
        const bool written =
            host::AppendEventRecord(host::CurrentMachine()->EventLogPath(), record);
        const int error = errno;
        host::SendToSystemLog(record.source, host::SystemLogPriority(level),
                              host::SystemLogMessage(eventId, fields));
        return written ? kErrorSuccess : kyt::host::WinErrorFromErrno(error);
    }
};

}  // namespace

template <>
EventLog& DefaultArea<EventLog>() {
    static HostEventLog log;
    return log;
}

}  // namespace kyt::os
