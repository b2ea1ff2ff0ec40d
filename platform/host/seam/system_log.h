// The Linux system log's side of the host machine's event log: every event also goes to
// syslog(3), so collectors of the Linux server (rsyslog, journald) get it where they
// already look.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_log.h"

namespace kyt::os::host {

// Every event goes with facility LOG_AUTHPRIV: each one is an access decision of the
// protection (a refusal, a refusal recorded in audit, protection switched on or off),
// which is what that facility carries, and systems keep it in the restricted
// authorisation log, out of the general one, since the events name accounts and paths.
int SystemLogPriority(EventLevel level);

// "@cee: " and one JSON object: "event" with the id, then each field by its name, a
// number as a number. The cookie lets rsyslog's mmjsonparse (and other CEE-aware
// collectors) take the fields apart as they arrive.
std::string SystemLogMessage(std::uint32_t eventId, const std::vector<EventField>& fields);

// syslog(3) with `identity` (the event source) and the process id; no console fallback.
void SendToSystemLog(std::string_view identity, int priority, const std::string& message);

}  // namespace kyt::os::host
