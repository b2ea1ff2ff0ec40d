// Host sessions: every live process of /proc as the processes area's snapshot names it,
// all in session 1, with its real uid as a Unix-user SID (unix_user_sid.h); account names
// come from the user database, in the machine's ANSI code page.
#include <pwd.h>

#include <vector>

#include "platform/host/machine/machine.h"
#include "platform/host/process/snapshot.h"
#include "platform/host/seam/unix_user_sid.h"
#include "platform/sessions.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace {

constexpr std::uint32_t kHostSession = 1;
constexpr WinError kErrorInvalidSid = 1337;

bool UserName(uid_t uid, std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    name = found->pw_name;
    return true;
}

class HostSessions final : public Sessions {
  public:
    WinError EnumerateProcesses(std::vector<SessionProcess>& processes) override {
        processes.clear();
        for (const kyt::host::ProcessEntry& entry :
             kyt::host::TakeProcessSnapshot(host::CurrentMachine()->Root())) {
            // A process that ended since the snapshot is left out, as it would be later.
            const std::optional<uid_t> uid = host::RealUidOfProcess(entry.pid);
            if (uid) {
                processes.push_back(
                    {kHostSession, entry.pid, entry.imageName, host::UnixUserSid(*uid)});
            }
        }
        return kErrorSuccess;
    }

    WinError AccountName(const std::string& userSid, std::string& name) override {
        uid_t uid = 0;
        const host::SidKind kind = host::ReadSid(userSid, uid);
        if (kind == host::SidKind::kNotASid) {
            return kErrorInvalidSid;
        }
        std::string utf8;
        if (kind != host::SidKind::kUnixUser || !UserName(uid, utf8)) {
            return kErrorNoneMapped;
        }
        TextCodec& codec = DefaultArea<TextCodec>();
        return codec.FromWide(codec.AnsiCodePage(), Utf8ToUtf16(utf8), name)
                   ? kErrorSuccess
                   : kErrorNoUnicodeTranslation;
    }
};

}  // namespace

template <>
Sessions& DefaultArea<Sessions>() {
    static HostSessions sessions;
    return sessions;
}

}  // namespace kyt::os
