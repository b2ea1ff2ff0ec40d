// kythost eventlog [--follow]: the machine's Application event log, one line per
// ReportEvent call:
//   TIME  PID  PROGRAM  LEVEL  SOURCE  ID<TAB>NAME=VALUE<TAB>NAME=VALUE...
// LEVEL is Error, Warning or Information; the insertion strings follow, each after a tab,
// their line ends, tabs and control bytes shown as "\r", "\n", "\t", "\xHH" (one_line.h),
// so a tab always separates two of them. --follow goes on printing new events.
#include <cstdio>

#include "platform/host/debug/event_record.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"
#include "tools/kythost/record_follower.h"

namespace kyt::kythost {
namespace {

bool FormatEvent(std::string_view text, std::string& line) {
    os::host::EventRecord record;
    if (!os::host::ParseEventRecord(text, record)) {
        return false;
    }
    char head[128];
    std::snprintf(head, sizeof head, "%-23s  %6ld  ", record.time.c_str(), record.pid);
    line = head;
    line += OneLine(record.program);
    if (record.program.size() < 16) {
        line.append(16 - record.program.size(), ' ');
    }
    std::snprintf(head, sizeof head, "  %-11s  ", record.level.c_str());
    line += head;
    line += OneLine(record.source) + "  " + std::to_string(record.eventId);
    for (const auto& [name, value] : record.fields) {
        line += "\t" + OneLine(name) + "=" + OneLine(value);
    }
    return true;
}

}  // namespace

int RunEventLog(const Args& args, Context& context) {
    return RunRecordCommand(
        args, context, "eventlog",
        [](const os::host::Machine& machine) { return machine.EventLogPath(); }, FormatEvent);
}

}  // namespace kyt::kythost
