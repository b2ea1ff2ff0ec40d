// The product's event source in the Application event log: the key
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\KytGuard that tells the
// event viewer where the messages of the events "KytGuard" writes are (the message table
// of the service program).
#pragma once

#include <cstdint>
#include <string>

namespace kyt {

inline constexpr char16_t kEventSourceName[] = u"KytGuard";
inline constexpr char16_t kEventSourceKey[] =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KytGuard";
// EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE.
inline constexpr std::uint32_t kEventTypesSupported = 7;

// EventMessageFile (REG_EXPAND_SZ) = `messageFile`, TypesSupported (REG_DWORD) = 7; the
// key is made when missing, values of an earlier registration are replaced. False, with
// "RegCreateKeyEx false %d" or "RegSetValueEx NAME false %d" traced, when a step fails.
bool RegisterEventLogSource(const std::u16string& messageFile);

// Deletes the key with its values; nothing when there is none.
void RemoveEventLogSource();

}  // namespace kyt
