// The record thread: every 500 ms the driver's queued interception records, one log line
// each.
#pragma once

#include <string>
#include <string_view>

#include "service/device_path.h"

namespace kyt {

struct ServiceContext;

// Splits a command-2 reply at "{#}" and appends a line per well-formed record, with the
// local time of each line; one process list serves the whole reply.
void WriteRecords(std::string_view reply, const DeviceDriveMap& driveMap,
                  const std::string& logFolder);

// Until the running flag clears: fetch, write, sleep 500 ms.
int LogRecords(ServiceContext& context);

}  // namespace kyt
