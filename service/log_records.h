// The record thread: every 500 ms the driver's queued interception records, one log line
// each, with the same interception as a JSON line (when switched on) and an event.
#pragma once

#include <string>
#include <string_view>

#include "service/device_path.h"

namespace kyt {

struct ServiceContext;

// Splits a command-2 reply at "{#}" and, for each well-formed record, with one reading
// of the local time: appends its line to the day's log, its JSON line to the day's
// ".jsonl" file when `jsonLog` is set, and reports its event (1001 or 1002). One process
// list serves the whole reply.
void WriteRecords(std::string_view reply, const DeviceDriveMap& driveMap,
                  const std::string& logFolder, bool jsonLog = false);

// Until the running flag clears: fetch, write, sleep 500 ms.
int LogRecords(ServiceContext& context);

}  // namespace kyt
