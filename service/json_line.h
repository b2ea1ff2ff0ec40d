// One interception as a line of the day's JSON log ("YYYY-MM-DD.jsonl" beside the day's
// log), for collectors: one object per line, UTF-8, written only when config.db's
// JsonLog is "1".
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "service/interception.h"

namespace kyt {

// "2024-03-07T09:05:03.120+08:00": ISO 8601 with the milliseconds and the zone offset.
std::string IsoTimeText(const os::LocalTime& time);

// {"time":...,"event":1001,"verdict":"拦截","pid":1234,"process":...,"image":...,
//  "operation":...,"path":...,"account":...} and no line end. The texts are code page
// 936 converted to UTF-8, a byte with no character there as U+FFFD (Decode936Strict),
// every control character escaped; "account" is null when it was not found; "event" is
// the id the event log gives the interception (1001 refused, 1002 recorded in audit).
std::string JsonLineOf(const Interception& interception);

// "%4d-%02d-%02d.jsonl" of the date, in the log folder.
std::string JsonFilePath(const std::string& logFolder, const os::LocalTime& date);

// Appends the line and its "\n" in one write, so a reader never sees a line end before
// the line is whole. A file whose last byte is not a line end (a line cut off by a crash
// or a full disk) gets one first: the new line never joins a broken one.
// "fopen false  %s   【%d】" when the file cannot be opened; the line is lost.
void AppendJsonLine(const std::string& logFolder, const os::LocalTime& date, std::string_view json);

}  // namespace kyt
