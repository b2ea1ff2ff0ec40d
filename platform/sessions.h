// Seam area: terminal services' process list with each process's user (WTSEnumerate-
// ProcessesW, version 1, on the current server) and the account name of a user SID
// (LookupAccountSidA on the local system). The host machine takes the processes from
// /proc and a process's user from its real uid, named by the user database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

inline constexpr WinError kErrorNoneMapped = 1332;  // no account for that SID

// WTS_PROCESS_INFOW: the SID is kept as its bytes (empty when the entry has none).
struct SessionProcess {
    std::uint32_t sessionId = 0;
    std::uint32_t processId = 0;
    std::u16string processName;
    std::string userSid;
};

class Sessions {
  public:
    virtual ~Sessions() = default;
    // WTSEnumerateProcessesW walked in the system's order; the list is copied out and
    // freed (WTSFreeMemory) before the call returns.
    virtual WinError EnumerateProcesses(std::vector<SessionProcess>& processes) = 0;
    // LookupAccountSidA (no system name): the account name alone, without its domain,
    // in the system ANSI code page; 1332 when the SID names no account.
    virtual WinError AccountName(const std::string& userSid, std::string& name) = 0;
};

template <>
Sessions& DefaultArea<Sessions>();

inline Sessions& SessionList() {
    return Seam<Sessions>::Get();
}

}  // namespace kyt::os
