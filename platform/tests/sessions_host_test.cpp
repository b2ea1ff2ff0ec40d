/*
 * Checks the process list and the lookup of account names for users of the host system. A process
 * carries its user as a binary SID derived from the Unix uid, and AccountName turns that SID back
 * into a name. The tests compare both with what the system itself says through getpid, getuid and
 * getpwuid, and then try ended processes and SIDs that have no account.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/process/snapshot.h"
#include "platform/host/seam/unix_user_sid.h"
#include "platform/sessions.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os {
namespace {

// The result points into the list, so it is valid only while the list exists unchanged; null means
// the process is absent.
const SessionProcess* FindPid(const std::vector<SessionProcess>& list, std::uint32_t pid) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const SessionProcess& p) { return p.processId == pid; });
    return it == list.end() ? nullptr : &*it;
}

TEST(HostSessions, ThisProcessIsListedWithItsUsersName) {
    host::TempMachine machine;
    Sessions& sessions = DefaultArea<Sessions>();
    std::vector<SessionProcess> list;
    ASSERT_EQ(sessions.EnumerateProcesses(list), kErrorSuccess);
    const auto self = static_cast<std::uint32_t>(getpid());
    const SessionProcess* entry = FindPid(list, self);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sessionId, 1u);
    EXPECT_EQ(entry->userSid, host::UnixUserSid(getuid()));
    for (const kyt::host::ProcessEntry& snap : kyt::host::TakeProcessSnapshot(machine.root())) {
        if (snap.pid == self) {
            EXPECT_EQ(entry->processName, snap.imageName);
        }
    }
    std::string name;
    ASSERT_EQ(sessions.AccountName(entry->userSid, name), kErrorSuccess);
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(name, user->pw_name);
}

TEST(HostSessions, AnEndedProcessIsAbsent) {
    host::TempMachine machine;
    const pid_t child = fork();
    if (child == 0) {
        // _exit ends the child without running the exit handlers and stream flushes it inherited
        // from the test program.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child remains in the process table as a zombie.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    std::vector<SessionProcess> list;
    ASSERT_EQ(DefaultArea<Sessions>().EnumerateProcesses(list), kErrorSuccess);
    EXPECT_EQ(FindPid(list, static_cast<std::uint32_t>(child)), nullptr);
}

TEST(HostSessions, SidsWithoutAnAccount) {
    const std::string system{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};  // S-1-5-18
    std::string truncated = host::UnixUserSid(0);
    // Drops one of 16 bytes, while the header still announces two sub-authorities, 8 + 2 * 4
    // bytes.
    truncated.pop_back();
    struct Case {
        const char* what;
        std::string sid;
        WinError error;
    };
    const Case cases[] = {
        {"a SID of another authority", system, kErrorNoneMapped},
        {"a uid without a user", host::UnixUserSid(3999999999u), kErrorNoneMapped},
        {"cut short", truncated, 1337},
        {"empty", "", 1337}};
    for (const Case& c : cases) {
        // Preset so that a failed lookup which touched its output would be noticed.
        std::string name = "kept";
        EXPECT_EQ(DefaultArea<Sessions>().AccountName(c.sid, name), c.error) << c.what;
        EXPECT_EQ(name, "kept") << c.what;
    }
    uid_t uid = 0;
    EXPECT_EQ(host::ReadSid(host::UnixUserSid(4242), uid), host::SidKind::kUnixUser);
    EXPECT_EQ(uid, 4242u);
    // 4242 is 0x1092, stored low byte first as 92 10 00 00. The length is given because the text
    // contains zero bytes.
    EXPECT_EQ(host::UnixUserSid(4242),
              std::string("\x01\x02\0\0\0\0\0\x16\x01\0\0\0\x92\x10\0\0", 16));
}

}  // namespace
}  // namespace kyt::os
