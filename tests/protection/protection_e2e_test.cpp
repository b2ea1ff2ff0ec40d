// The service and the host driver together on a host machine: real processes, a real
// FUSE filter over the site's folder, the real port, the real log files.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/filter_port.h"
#include "platform/host/machine/machine.h"
#include "tests/protection/protected_machine.h"

namespace kyt::protection::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The site as the demo protects it: D:\ forbids writing, deleting, renaming, creating and
// running programs; D:\upload\ may create and write.
std::string SiteConfig() {
    return ConfigDocument(SiteTask("WDXCN", "D:\\upload\\", "RWC"));
}

class Protection : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root: the driver's port takes only an administrator";
        }
        machine_.WriteConfig(SiteConfig());
        ASSERT_TRUE(machine_.StartProtection()) << machine_.Traces();
        markerAtFirstRuleSet_ = machine_.StartMarker();
        ASSERT_TRUE(machine_.WaitForRulesInForce()) << machine_.Traces();
        ASSERT_TRUE(machine_.Mounted());
    }

    // The operation is refused with "Permission denied".
    void ExpectRefused(const std::string& line) const {
        const ShellResult result = machine_.Shell(line);
        EXPECT_NE(result.status, 0) << line;
        EXPECT_THAT(result.output, HasSubstr("Permission denied")) << line;
    }
    void ExpectAllowed(const std::string& line) const {
        const ShellResult result = machine_.Shell(line);
        EXPECT_EQ(result.status, 0) << line << ": " << result.output;
    }
    // Waits until today's log holds `text`, `tenths` of a second at most.
    bool WaitForLog(const std::string& text, int tenths = 50) const {
        for (int i = 0; i < tenths; ++i) {
            if (machine_.TodaysLog().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Refused, and the refusal reaches the log. The driver drops a record made while the
    // service drains its queue, so a refusal the log still lacks is made again.
    bool RefusedAndLogged(const std::string& line, const std::string& text) const {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ExpectRefused(line);
            if (WaitForLog(text, 20)) {
                return true;
            }
        }
        return false;
    }

    ProtectedMachine machine_;
    std::string markerAtFirstRuleSet_;
};

TEST_F(Protection, RefusesEveryForbiddenOperationForAnyProcessAndLogsIt) {
    const std::string& site = machine_.site();
    // This writer lives on until its line is written, so its account can be named; the
    // others have ended by then ("未知").
    // time TAB verdict TAB account TAB name(pid) TAB image TAB operation TAB path
    EXPECT_TRUE(RefusedAndLogged("echo defaced > " + site + "/index.html || { sleep 2; exit 1; }",
                                 "\t拦截\troot\tbash("));
    EXPECT_TRUE(
        RefusedAndLogged("echo more >> " + site + "/index.html", "\t修改\tD:\\index.html\\"));
    EXPECT_TRUE(RefusedAndLogged("rm " + site + "/about.html", "\t删除\tD:\\about.html\\"));
    EXPECT_TRUE(RefusedAndLogged("mv " + site + "/about.html " + site + "/old.html",
                                 "\t重命名\tD:\\about.html\\"));
    EXPECT_TRUE(RefusedAndLogged("echo new > " + site + "/new.html", "\t创建\tD:\\new.html\\"));
    EXPECT_EQ(ReadAll(site + "/index.html"), "<html>home</html>\n");
    EXPECT_TRUE(std::filesystem::exists(site + "/about.html"));
    EXPECT_FALSE(std::filesystem::exists(site + "/new.html"));

    // The exception allows uploads, but nothing uploaded may run.
    ExpectAllowed("printf \"#!/bin/sh\\necho ran\\n\" > " + site + "/upload/run.sh && chmod +x " +
                  site + "/upload/run.sh");
    EXPECT_TRUE(RefusedAndLogged(site + "/upload/run.sh", "\t执行\tD:\\upload\\run.sh"));

    const std::string log = machine_.TodaysLog();
    EXPECT_THAT(log, HasSubstr("\t拦截\t未知\trm(")) << log;
    EXPECT_THAT(log, Not(HasSubstr("\\Device\\HarddiskVolume3")));
    // Each line ends CR CR LF on disk.
    const std::string raw = machine_.TodaysLogBytes();
    ASSERT_GE(raw.size(), 3u);
    EXPECT_EQ(raw.substr(raw.size() - 3), "\r\r\n");
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'),
              std::count(raw.begin(), raw.end(), '\r') / 2);
}

// What the README says of self-guard: deleting and renaming the installation's files is
// refused to every program but the installation's own, even where no task applies;
// writing there is left to the rules, so an administrator's in-place write works.
TEST_F(Protection, SelfGuardRefusesDeletingAndRenamingAndLeavesWritesToTheRules) {
    const std::string folder = machine_.Host(kInstallHost);
    const std::string before = ReadAll(folder + "/config.db");
    ExpectRefused("rm " + folder + "/config.db");
    ExpectRefused("mv " + folder + "/config.db " + folder + "/config.old");
    ExpectRefused("mv " + folder + "/KytGdSvc.exe " + machine_.machine().folder() + "/x.exe");
    const std::string copy = machine_.machine().folder() + "/copy.db";
    ExpectAllowed("cat " + folder + "/config.db > " + copy + " && cat " + copy + " > " + folder +
                  "/config.db");
    ExpectAllowed("echo note >> " + folder + "/Log/note.log");
    EXPECT_EQ(ReadAll(folder + "/config.db"), before);
    ExpectRefused("rm " + folder + "/Log/note.log");
}

// Paths the log must show whole: one longer than a record holds (the driver cuts it, with
// "<...>" between whole characters), and names whose characters end in the bytes of "|"
// and "{" (弢 is 8F 7C, 亄 81 7B in code page 936), which the service took for separators.
class Recording : public Protection {
  protected:
    void SetUp() override {
        deep_ = machine_.site();
        for (int i = 0; i < 100; ++i) {
            deep_ += "/网站目录嘰弢";
        }
        std::filesystem::create_directories(deep_);
        std::ofstream(deep_ + "/index.html") << "deep\n";
        std::ofstream(machine_.site() + "/弢.html") << "x\n";
        std::ofstream(machine_.site() + "/亄#}.html") << "x\n";
        Protection::SetUp();
    }

    // The line of today's log (UTF-8) holding `text`.
    std::string LogLine(const std::string& text) const {
        const std::string log = machine_.TodaysLog();
        const std::size_t at = log.find(text);
        if (at == std::string::npos) {
            return "";
        }
        const std::size_t start =
            log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        return log.substr(start, log.find('\r', at) - start);
    }

    std::string deep_;
};

TEST_F(Recording, RefusalsAtLongAndDoubleBytePathsReachTheLog) {
    const std::string& site = machine_.site();
    EXPECT_TRUE(RefusedAndLogged("echo x >> \"" + site + "/弢.html\"", "\t修改\tD:\\弢.html\\"));
    EXPECT_TRUE(
        RefusedAndLogged("echo x >> \"" + site + "/亄#}.html\"", "\t修改\tD:\\亄#}.html\\"));
    ASSERT_TRUE(RefusedAndLogged("echo x >> \"" + deep_ + "/index.html\"", "<...>"));
    const std::string line = LogLine("<...>");
    const std::string path = line.substr(line.rfind('\t') + 1);
    EXPECT_EQ(path.rfind("D:\\网站目录嘰弢\\网站目录嘰弢\\", 0), 0u) << line;
    EXPECT_EQ(path.substr(path.size() - 12), "\\index.html\\") << line;
    EXPECT_EQ(path.find('?'), std::string::npos) << "a character was cut in two: " << line;
    EXPECT_LT(path.size(), 1500u);
    // The console's log page and kyttool log read the log through the same view.
    const ShellResult shown =
        machine_.Shell(std::string(KYTTOOL_PATH) + " log " + machine_.Host(kInstallHost) + "/Log");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_THAT(shown.output, HasSubstr("\t修改\t" + path + "\n"));
    EXPECT_THAT(shown.output, HasSubstr("\t修改\tD:\\弢.html\\\n"));
}

// Milliseconds of the day of the first debugger line holding `text`, or -1.
long TraceTimeMs(const std::string& traces, const std::string& text) {
    const std::size_t at = traces.find(text);
    if (at == std::string::npos) {
        return -1;
    }
    const std::size_t line = traces.rfind('\n', at);
    const std::size_t start = line == std::string::npos ? 0 : line + 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    // "2026-12-25 03:29:33.630   PID  PROGRAM  W  TEXT"
    if (std::sscanf(traces.c_str() + start, "%*d-%*d-%*d %d:%d:%d.%d", &hour, &minute, &second,
                    &ms) != 4) {
        return -1;
    }
    return ((hour * 60L + minute) * 60L + second) * 1000L + ms;
}

TEST_F(Protection, TheFirstRuleSetFollowsTheWatchersFirstLookByHalfASecond) {
    const std::string traces = machine_.Traces();
    const long seen = TraceTimeMs(traces, "检查到文件有变化");
    const long sent = TraceTimeMs(traces, "总开关=");
    ASSERT_GE(seen, 0) << traces;
    ASSERT_GE(sent, 0) << traces;
    EXPECT_GE(sent - seen, 490);
    EXPECT_LT(sent - seen, 1500);
}

TEST_F(Protection, TheStartMarkerIsZeroUntilASecondAfterTheFirstRuleSet) {
    // The fixture returns as soon as the first rule set was traced; the watcher writes "1"
    // one sleep of 1,000 ms later.
    EXPECT_EQ(markerAtFirstRuleSet_, "0");
    for (int i = 0; i < 50 && machine_.StartMarker() != "1"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(machine_.StartMarker(), "1");
}

TEST_F(Protection, AChangedConfigurationIsInForceWithinTwoSeconds) {
    const std::string& site = machine_.site();
    ExpectRefused("echo x > " + site + "/index.html");
    const std::size_t before = machine_.TraceLines();
    // Only deleting stays forbidden. The stamp has a resolution of one second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    machine_.WriteConfig(ConfigDocument(SiteTask("D", "", "")));
    ASSERT_TRUE(machine_.WaitForTrace("检查到文件有变化", 3, before)) << machine_.Traces();
    ASSERT_TRUE(machine_.WaitForTrace("总开关=", 3, before));
    // The trace comes just before the send; the driver applies the rules at the next
    // operation after it.
    bool allowed = false;
    for (int i = 0; i < 20 && !allowed; ++i) {
        allowed = machine_.Shell("echo edited > " + site + "/index.html").status == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(allowed ? 0 : 100));
    }
    EXPECT_TRUE(allowed);
    ExpectRefused("rm " + site + "/index.html");

    // A damaged file sends nothing: the rules in force stay.
    const std::size_t damaged = machine_.TraceLines();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::ofstream(machine_.Host(kInstallHost) + "/config.db") << "00112233445566778899AABBCCDDEEFF";
    ASSERT_TRUE(machine_.WaitForTrace("包头不正确！", 3, damaged)) << machine_.Traces();
    ExpectRefused("rm " + site + "/index.html");
    ExpectAllowed("echo again >> " + site + "/index.html");
}

TEST_F(Protection, StoppingTheServiceStopsTheDriverAndUnmounts) {
    ASSERT_EQ(machine_.Kythost({"sc", "stop", "KytGdSvc"}).status, 0);
    EXPECT_TRUE(machine_.machine().WaitForState("KytGuard", "STOPPED"));
    EXPECT_TRUE(machine_.machine().WaitForState("KytGdSvc", "STOPPED"));
    EXPECT_FALSE(machine_.Mounted());
    ExpectAllowed("echo edited > " + machine_.site() + "/index.html");
    EXPECT_THAT(machine_.Traces(), HasSubstr("SERVICE_CONTROL_STOP 驱动服务停止成功"));
}

TEST_F(Protection, AKilledServiceIsRestartedAndProtectionHolds) {
    // Killed before its first pass had confirmed the driver start, the restarted service
    // would wait five minutes (the crash guard); so kill it once the marker is "1".
    for (int i = 0; i < 50 && machine_.StartMarker() != "1"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(machine_.StartMarker(), "1");
    const pid_t service = machine_.ProcessOf("KytGdSvc.exe");
    ASSERT_GT(service, 0);
    const std::size_t before = machine_.TraceLines();
    ASSERT_EQ(kill(service, SIGKILL), 0);
    ExpectRefused("echo x > " + machine_.site() + "/index.html");
    // The failure actions restart it; it finds the driver running and sends the rules again.
    ASSERT_TRUE(machine_.WaitForTrace("总开关=", 40, before))
        << machine_.Traces() << machine_.Kythost({"sc", "query", "KytGdSvc"}).out
        << machine_.ProcessListing();
    const pid_t restarted = machine_.ProcessOf("KytGdSvc.exe");
    EXPECT_GT(restarted, 0);
    EXPECT_NE(restarted, service);
    ASSERT_TRUE(
        RefusedAndLogged("rm " + machine_.site() + "/about.html", "\t删除\tD:\\about.html\\"))
        << machine_.TodaysLog();
}

TEST_F(Protection, AKilledDriverLeavesTheDriveReachable) {
    const pid_t driver = machine_.ProcessOf("KytGuard64.sys");
    ASSERT_GT(driver, 0);
    ASSERT_EQ(kill(driver, SIGKILL), 0);
    EXPECT_TRUE(machine_.machine().WaitForState("KytGuard", "STOPPED"));
    for (int i = 0; i < 50 && machine_.Mounted(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(machine_.Mounted());
    ExpectAllowed("cat " + machine_.site() + "/index.html && echo edited >> " + machine_.site() +
                  "/index.html");
}

TEST_F(Protection, ShutdownAndBootProtectAgain) {
    ASSERT_EQ(machine_.Kythost({"shutdown"}).status, 0);
    EXPECT_FALSE(machine_.Mounted());
    ExpectAllowed("echo edited > " + machine_.site() + "/index.html");
    const std::size_t before = machine_.TraceLines();
    ASSERT_EQ(machine_.Kythost({"boot"}).status, 0);
    ASSERT_TRUE(machine_.WaitForTrace("总开关=", 60, before)) << machine_.Traces();
    ASSERT_TRUE(machine_.WaitForRulesInForce());
    ExpectRefused("echo again > " + machine_.site() + "/index.html");
}

// Connects to the driver's port as this process would; the HRESULT.
os::HResult ConnectToPort(const std::string& root) {
    os::host::UseMachineRoot(root);
    os::PortHandle port = os::kNoPort;
    const os::HResult result = os::Ports().Connect(u"\\Kyt_New_FilterPort", 0, nullptr, 0, port);
    if (port != os::kNoPort) {
        os::Ports().Close(port);
    }
    os::host::UseMachineRoot("");
    return result;
}

TEST_F(Protection, ThePortTakesOneClientAndOnlyAnAdministrator) {
    // The service holds the one connection.
    EXPECT_EQ(ConnectToPort(machine_.machine().root()), os::kEConnectionCountLimit);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ordinary account: no group of root's kept either.
        const bool dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                             setresuid(65534, 65534, 65534) == 0;
        _exit(dropped && ConnectToPort(machine_.machine().root()) == os::kEAccessDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once the service has let go, another administrator may connect.
    ASSERT_EQ(machine_.Kythost({"sc", "stop", "KytGdSvc"}).status, 0);
    ASSERT_TRUE(machine_.machine().WaitForState("KytGdSvc", "STOPPED"));
    ASSERT_EQ(machine_.Kythost({"sc", "start", "KytGuard"}).status, 0);
    EXPECT_EQ(ConnectToPort(machine_.machine().root()), os::kSOk);
}

TEST(ProtectionStart, AnUnconfirmedDriverStartWaitsAndLeavesTheDriverStopped) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the driver's port takes only an administrator";
    }
    ProtectedMachine machine;
    machine.WriteConfig(SiteConfig());
    std::ofstream(machine.Host("drives/C/Windows/KytGuard.db")) << "[kyt]\r\nSYSOK=0\r\n";
    ASSERT_EQ(machine.RegisterByHand().status, 0);
    ASSERT_EQ(machine.Kythost({"sc", "start", "KytGdSvc"}).status, 0);
    ASSERT_TRUE(machine.WaitForTrace("上次驱动执行错误 停止5分钟在启动驱动服务", 10))
        << machine.Traces();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_THAT(machine.Kythost({"sc", "query", "KytGuard"}).out, HasSubstr("STOPPED"));
    EXPECT_FALSE(machine.Mounted());
    EXPECT_EQ(machine.Kythost({"sc", "stop", "KytGdSvc"}).status, 0);
    EXPECT_TRUE(machine.machine().WaitForState("KytGdSvc", "STOPPED"));
}

}  // namespace
}  // namespace kyt::protection::testing
