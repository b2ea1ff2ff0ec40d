// The host machine's event log: the file `eventlog.log` under the root holds every
// ReportEvent call of every program as one line
//   <local time>\t<pid>\t<program>\t<source>\t<level>\t<event id>[\t<name>=<value>]...
// level is Error, Warning or Information; each insertion string follows as name=value.
// Program, source and fields are UTF-8, escaped as the debugger channel's text is
// (line_escape.h), so a record is always one line and its fields never hold a tab. Each
// record is written with a single append under an exclusive lock, as debug.log is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kyt::os::host {

struct EventRecord {
    std::string time;  // "2024-05-01 13:07:09.123"
    long pid = 0;
    std::string program;
    std::string source;
    std::string level;  // "Error", "Warning", "Information"
    std::uint32_t eventId = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // UTF-8, unescaped
};

std::string FormatEventRecord(const EventRecord& record);
bool ParseEventRecord(std::string_view line, EventRecord& record);

// False when the file cannot be written.
bool AppendEventRecord(const std::string& path, const EventRecord& record);
// Every well-formed record, in order; a last line without its line end is not read yet.
std::vector<EventRecord> ReadEventLog(const std::string& path);

}  // namespace kyt::os::host
