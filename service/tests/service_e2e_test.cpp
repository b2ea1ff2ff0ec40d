// KytGdSvc.exe on a real host machine, run by hand and under the host's service control
// manager, without a driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tools/kythost/tests/kythost_runner.h"

namespace kyt::kythost::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Keys given to Query are relative to this prefix, so "KytGuard\\Instances" reads a subkey of the
// driver's service.
constexpr char kServiceKey[] = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

// Each test gets its own initialised machine, with the service program installed on it but not yet
// registered. Tests act through kythost commands and judge the result from outside: the trace
// channel, the registry and the marker file.
class ServiceProgramTest : public ::testing::Test {
  protected:
    // A failed init is fatal here, so the test body does not run on a half-made machine.
    void SetUp() override {
        ASSERT_EQ(machine_.Run({"init"}).status, 0);
        program_ = machine_.InstallProgram(KYT_SERVICE_PROGRAM, "KytGdSvc.exe");
    }
    // The debugger channel's texts, one per line.
    std::string Traces() const { return machine_.Run({"dbgview"}).out; }
    // Polls the channel until it holds `text` (at most `seconds`).
    bool WaitForTrace(const std::string& text, int seconds) const {
        // Ten rounds a second: 15 seconds give 150 rounds with a 100 ms pause each, and the time
        // of the dbgview runs comes on top. The whole channel is searched each time, so wait for a
        // text that no earlier step has written.
        for (int i = 0; i < seconds * 10; ++i) {
            if (Traces().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Reads the marker file straight from the host folder that stands for drive C, so no guest
    // command has to run for each poll.
    bool WaitForMarker(const std::string& line, int seconds) const {
        for (int i = 0; i < seconds * 10; ++i) {
            if (ReadAll(machine_.root() + "/drives/C/Windows/KytGuard.db").find(line) !=
                std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The command's status is not checked; a missing key shows up as a failed text match in the
    // caller.
    std::string Query(const std::string& key) const {
        return machine_.Run({"reg", "query", kServiceKey + key}).out;
    }

    KythostMachine machine_;
    std::string program_;
};

TEST_F(ServiceProgramTest, HandRunRegistersTheServiceOnce) {
    Outcome first = machine_.Run({"run", program_});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("exit code 0"));
    // Kept as a copy because its length later marks where the second run's traces begin.
    const std::string traces = Traces();
    EXPECT_THAT(traces, HasSubstr("C:\\KytTest\\config.db"));
    const std::size_t registered = traces.find("应用服务注册成功");
    ASSERT_NE(registered, std::string::npos) << traces;
    // The search starts at the registration line, so this also proves the order of the two traces.
    EXPECT_NE(traces.find("服务注册和注册表设置成功", registered), std::string::npos);

    const std::string key = Query("KytGdSvc");
    EXPECT_THAT(key, HasSubstr("Start    REG_DWORD    0x2"));
    EXPECT_THAT(key, HasSubstr("Type    REG_DWORD    0x10"));
    // The quotes belong to the stored value; they keep a path with spaces in one piece.
    EXPECT_THAT(key, HasSubstr("ImagePath    REG_EXPAND_SZ    \"C:\\KytTest\\KytGdSvc.exe\""));
    EXPECT_THAT(key, HasSubstr("ObjectName    REG_SZ    LocalSystem"));
    EXPECT_THAT(key, HasSubstr("Kyt·防篡改系统服务。如果停止，防篡改功能将不能使用。"));
    // Reset period 0, three restarts (type 1) without delay.
    EXPECT_THAT(key, HasSubstr("FailureActions    REG_BINARY    "
                               "00000000000000000000000003000000"));
    // Matched apart from the leading part, so the test says nothing about what may stand between
    // the two.
    EXPECT_THAT(key, HasSubstr("010000000000000001000000000000000100000000000000"));
    EXPECT_TRUE(std::filesystem::is_directory(machine_.root() + "/drives/C/KytTest/Log"));

    Outcome second = machine_.Run({"run", program_});
    ASSERT_EQ(second.status, 0) << second.err;
    // Cuts off everything the first run wrote. Without this the Not check below would find the
    // first run's success line.
    const std::string again = Traces().substr(traces.size());
    EXPECT_THAT(again, HasSubstr("RegisterSer 服务已经存在"));
    EXPECT_THAT(again, HasSubstr("服务注册和注册表设置成功"));
    EXPECT_THAT(again, Not(HasSubstr("应用服务注册成功")));
    // A run by hand registers the service but leaves it stopped.
    EXPECT_THAT(machine_.Run({"sc", "query", "KytGdSvc"}).out, HasSubstr("1  STOPPED"));
}

TEST_F(ServiceProgramTest, StartsWithoutADriverRegistersItAndStops) {
    // The run by hand creates the registration that sc start needs.
    ASSERT_EQ(machine_.Run({"run", program_}).status, 0);
    Outcome start = machine_.Run({"sc", "start", "KytGdSvc"});
    ASSERT_EQ(start.status, 0) << start.err;
    // Driver registration, 2 s, the driver's failed start, 2 s, the failed connection.
    ASSERT_TRUE(WaitForTrace("服务初始化通讯失败", 15)) << Traces();
    const std::string traces = Traces();
    EXPECT_THAT(traces, HasSubstr("驱动服务注册成功"));
    EXPECT_THAT(traces, HasSubstr("OpenService  false 加载失败 错误码"));
    // The failed connection does not end the service; it stays up without its driver.
    EXPECT_THAT(machine_.Run({"sc", "query", "KytGdSvc"}).out, HasSubstr("4  RUNNING"));

    const std::string driver = Query("KytGuard");
    // The line end is part of the match: a plain 0x1 would also be found in 0x10, the service's
    // own type.
    EXPECT_THAT(driver, HasSubstr("Type    REG_DWORD    0x1\n"));
    EXPECT_THAT(driver, HasSubstr("Start    REG_DWORD    0x3"));
    EXPECT_THAT(driver, HasSubstr("ErrorControl    REG_DWORD    0x0"));
    EXPECT_THAT(driver, HasSubstr("C:\\Windows\\system32\\drivers\\KytGuard64.sys"));
    EXPECT_THAT(driver, HasSubstr("Group    REG_SZ    FSFilter Activity Monitor"));
    EXPECT_THAT(driver, HasSubstr("DependOnService    REG_MULTI_SZ    FltMgr"));
    // The default value names the subkey that the next query opens, so the two names must agree.
    EXPECT_THAT(Query("KytGuard\\Instances"),
                HasSubstr("DefaultInstance    REG_SZ    KytGuard Instance"));
    const std::string instance = Query("KytGuard\\Instances\\KytGuard Instance");
    EXPECT_THAT(instance, HasSubstr("Altitude    REG_SZ    370020"));
    EXPECT_THAT(instance, HasSubstr("Flags    REG_DWORD    0x0"));
    // The watcher's first pass marks the start good, with or without config.db.
    EXPECT_TRUE(WaitForMarker("SYSOK=1", 5));

    Outcome stop = machine_.Run({"sc", "stop", "KytGdSvc"});
    ASSERT_EQ(stop.status, 0) << stop.err;
    EXPECT_TRUE(machine_.WaitForState("KytGdSvc", "1  STOPPED"));
    // The stop handler writes this line after the one about the driver, so once it is there the
    // next check needs no polling.
    ASSERT_TRUE(WaitForTrace("停止应用服务成功", 10));
    EXPECT_THAT(Traces(), HasSubstr("SERVICE_CONTROL_STOP 驱动服务停止成功"));
}

}  // namespace
}  // namespace kyt::kythost::testing
