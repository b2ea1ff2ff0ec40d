// Windows sessions: WTSEnumerateProcessesW (version 1) on the current server, copied out
// and freed, and LookupAccountSidA on the local system.
#include <windows.h>

#include <wtsapi32.h>

#include "platform/sessions.h"

namespace kyt::os {
namespace {

// Lists the processes of all sessions with their owners, and turns an owner's SID into an account
// name. EnumerateProcesses copies each SID out as raw bytes in a std::string, the same form
// AccountName takes back. This is the size in characters of its two name buffers.
constexpr DWORD kAccountBufferSize = 1024;

// A SID is binary and may contain zeros, so its length comes from GetLengthSid: S-1-5-18 has one
// sub-authority and takes 8 + 4 = 12 bytes. A missing or invalid SID gives an empty string.
std::string SidBytes(PSID sid) {
    if (sid == nullptr || IsValidSid(sid) == FALSE) {
        return {};
    }
    return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

class Win32Sessions final : public Sessions {
  public:
    WinError EnumerateProcesses(std::vector<SessionProcess>& processes) override {
        processes.clear();
        WTS_PROCESS_INFOW* list = nullptr;
        DWORD count = 0;
        if (WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count) == FALSE) {
            return GetLastError();
        }
        for (DWORD i = 0; i < count; ++i) {
            const WTS_PROCESS_INFOW& entry = list[i];
            const auto* name = reinterpret_cast<const char16_t*>(entry.pProcessName);
            processes.push_back({entry.SessionId, entry.ProcessId,
                                 name != nullptr ? std::u16string(name) : std::u16string(),
                                 SidBytes(entry.pUserSid)});
        }
        WTSFreeMemory(list);
        return kErrorSuccess;
    }

    WinError AccountName(const std::string& userSid, std::string& name) override {
        std::string sid = userSid;  // LookupAccountSidA takes a writable PSID
        char account[kAccountBufferSize];
        char domain[kAccountBufferSize];
        DWORD accountSize = kAccountBufferSize;
        DWORD domainSize = kAccountBufferSize;
        SID_NAME_USE use{};
        // Empty bytes are caught before the lookup, so Windows is not handed a SID with no
        // content.
        if (sid.empty() || LookupAccountSidA(nullptr, sid.data(), account, &accountSize, domain,
                                             &domainSize, &use) == FALSE) {
            return sid.empty() ? ERROR_INVALID_SID : GetLastError();
        }
        name.assign(account);
        return kErrorSuccess;
    }
};

}  // namespace

template <>
Sessions& DefaultArea<Sessions>() {
    static Win32Sessions sessions;
    return sessions;
}

}  // namespace kyt::os
