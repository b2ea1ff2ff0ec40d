// Several real processes write into one registry file at the same moment; none loses a value.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/registry/tests/temp_root.h"

extern char** environ;

namespace kyt::hostreg::test {
namespace {

class HostRegistryProcesses : public TempRoot {
  protected:
    // Borrows the strings in `args` for argv, which must end with a null pointer; posix_spawn
    // takes non-const pointers, hence the cast. args[0] is by convention the program's own name.
    pid_t Spawn(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, KYT_REGISTRY_WRITER, nullptr, nullptr, argv.data(), environ),
                  0);
        return pid;
    }
    // -1 also stands for a process killed by a signal, so a crashed writer cannot pass for exit
    // code 0.
    static int Wait(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }
};

// All five writers are started before the first is waited for, so their writes can overlap. They
// share one key, which must end with 5 * 60 = 300 values and one sub-key per writer.
TEST_F(HostRegistryProcesses, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 5;
    constexpr int kValuesEach = 60;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pids.push_back(Spawn(
            {KYT_REGISTRY_WRITER, file_, "w" + std::to_string(w), std::to_string(kValuesEach)}));
    }
    for (pid_t pid : pids) {
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 0);
    }

    Registry reg(file_);
    ASSERT_EQ(reg.Verify(), kOk);
    Key load;
    ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Load", kKeyRead, load), kOk);
    KeyInfo info;
    ASSERT_EQ(reg.QueryInfo(load, info), kOk);
    EXPECT_EQ(info.subKeys, static_cast<std::uint32_t>(kWriters));
    EXPECT_EQ(info.values, static_cast<std::uint32_t>(kWriters * kValuesEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValuesEach; ++i) {
            const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            std::uint32_t type = 0;
            Bytes data;
            ASSERT_EQ(Query(reg, load, std::u16string(name.begin(), name.end()), type, data), kOk)
                << name;
            // The data is the value's own index, so data stored under another index's name shows
            // up as well as a missing value.
            EXPECT_EQ(data, DwordBytes(static_cast<std::uint32_t>(i))) << name;
        }
    }
}

TEST_F(HostRegistryProcesses, ReaderSeesOnlyCommittedStatesWhileWritersRun) {
    const pid_t writer = Spawn({KYT_REGISTRY_WRITER, file_, "r", "150"});
    ASSERT_GT(writer, 0);
    Registry reg(file_);
    std::uint32_t lastSeen = 0;
    int status = -1;
    // waitpid returns 0 while the writer runs. The call that ends the loop also collects the child
    // and fills `status`, so Wait must not be called afterwards.
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        std::string detail;
        ASSERT_EQ(reg.Verify(&detail), kOk) << detail;
        Key load;
        KeyInfo info;
        // Before the writer's first commit the key may not exist yet; such rounds are passed over.
        if (reg.OpenKey(Hklm(), u"SOFTWARE\\Load", kKeyRead, load) == kOk &&
            reg.QueryInfo(load, info) == kOk) {
            EXPECT_GE(info.values, lastSeen);  // a reader never goes back in time
            lastSeen = info.values;
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kyt::hostreg::test
