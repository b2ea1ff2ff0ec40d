// What the service writes to the Application event log, source "KytGuard" (the message
// table of KytGdSvc.exe, service/program/kyt_events.mc, names the insertion strings).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/event_log.h"
#include "service/interception.h"

namespace kyt {

inline constexpr std::uint32_t kEventProtectionStarted = 1000;  // %1 product version
inline constexpr std::uint32_t kEventRefused = 1001;            // %1..%7: InterceptionFields
inline constexpr std::uint32_t kEventRecorded = 1002;           // the same, "未拦截"
inline constexpr std::uint32_t kEventProtectionStopped = 1003;  // %1 stop or shutdown

// Keyed on the record's verdict alone: "未拦截" is 1002, any other 1001.
std::uint32_t EventIdOf(const Interception& interception);

// The insertion strings in order: verdict, pid, process, image, operation, path, account
// ("未知" when not found), each from code page 936 as Decode936Strict reads it.
std::vector<os::EventField> InterceptionFields(const Interception& interception);

// 1001 as a warning, 1002 as information.
void ReportInterception(const Interception& interception);
// 1000, information: the driver is connected and the workers start.
void ReportProtectionStarted();
// 1003, a warning: the protection ends, by a stop control or the system's shutdown.
void ReportProtectionStopped(bool shutdown);

}  // namespace kyt
