// The configuration watcher on a fake clock over a real host machine's files.
#include "service/config_watch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/config/config_writer.h"
#include "common/config/install_record.h"
#include "common/config/stored_form.h"
#include "platform/tests/temp_machine.h"
#include "service/service_context.h"
#include "service/tests/config_tasks.h"
#include "service/tests/recording_debugger.h"
#include "service/tests/service_fakes.h"

namespace kyt {
namespace {

// File times count 100 ns units from 1601, so this is the offset of the Unix epoch, and one second
// is 10,000,000 units.
constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ull;

TEST(FileTimeStamp, FormatsTheUtcTimeToTheSecond) {
    // The third case lies one unit short of the next second and must be cut to :56, not rounded to
    // :57. The last covers the leap day of 2000, a century year that has one.
    struct Case {
        std::uint64_t fileTime;
        const char* stamp;
    } cases[] = {
        {0, "1601:01:01_00:00:00"},
        {kFileTimeOf1970, "1970:01:01_00:00:00"},
        {kFileTimeOf1970 + 1709814896ull * 10000000ull + 9999999, "2024:03:07_12:34:56"},
        {kFileTimeOf1970 + 951782400ull * 10000000ull, "2000:02:29_00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTimeStamp(c.fileTime), c.stamp) << c.fileTime;
    }
}

class WatcherTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(machine_.created(), os::kErrorSuccess);
        context_.configPath = u"C:\\KytSoft\\config.db";
        context_.link.SetConfigPath(context_.configPath);
        context_.running = true;
        // The ports share the sleeper's clock, so the time on a sent message is in fake
        // milliseconds and can be compared with the sleeps.
        ports_.clock = &sleeper_;
        // The watcher runs here without StartProtection, so the fixture makes the connection
        // itself.
        context_.link.Connect();
        // The state StartProtection leaves before it starts the driver. A marker that later reads
        // true was therefore set by the watcher.
        machine_.Put("drives/C/Windows/KytGuard.db", "[kyt]\r\nSYSOK=0\r\n");
    }
    void PutConfig(const std::string& text) { machine_.Put("drives/C/KytSoft/config.db", text); }
    void PutGoodConfig() {
        PutConfig(EncipherToText(
            BuildConfigDocument({InstallerSettings(), {test::Task("C:\\www\\", "010000")}})));
    }
    // The base is one year before the current time, not a fixed date. Only the difference between
    // two calls matters, and five seconds is enough for a stamp that resolves whole seconds.
    void SetConfigTime(int secondsAfter2024) {
        std::filesystem::last_write_time(machine_.drive('C') + "/KytSoft/config.db",
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(24 * 365) +
                                             std::chrono::seconds(secondsAfter2024));
    }
    // Runs the watcher on this thread until the fake clock reaches `endMs`.
    void RunUntil(std::uint64_t endMs) {
        // The hook runs as the fake clock moves on. The test's own action comes first, so it still
        // happens at the tick that clears the flag and ends the loop.
        sleeper_.after = [this, endMs](std::uint64_t now) {
            if (onTime) {
                onTime(now);
            }
            if (now >= endMs) {
                context_.running = false;
            }
        };
        EXPECT_EQ(WatchConfiguration(context_), 0);
    }
    // Drops the ANSI traces of settings and rules, leaving the watcher's and loader's wide
    // messages in order.
    std::vector<std::string> WideLines() const {
        std::vector<std::string> wide;
        for (const std::string& line : debugger_.lines) {
            if (line.rfind("W:", 0) == 0) {
                wide.push_back(line);
            }
        }
        return wide;
    }

    os::host::TempMachine machine_;
    test::FakeSleeper sleeper_;
    os::ScopedArea<os::Sleeper> sleeperArea_{sleeper_};
    test::FakePorts ports_;
    os::ScopedArea<os::FilterPorts> portsArea_{ports_};
    test::RecordingDebugger debugger_;
    os::ScopedArea<os::DebugOutput> debuggerArea_{debugger_};
    // Declared after the fakes and their areas, so it is destroyed, and its workers joined, while
    // they are still installed.
    ServiceContext context_;
    std::function<void(std::uint64_t)> onTime;
};

TEST_F(WatcherTest, FirstPassSendsHalfASecondInAndMarksTheStartGood) {
    PutGoodConfig();
    std::vector<bool> markerAtSend;
    // Samples the marker at the moment of sending: false there and true after the run shows that
    // the start is marked good only after the send.
    ports_.onSend = [&](std::int32_t) { markerAtSend.push_back(ReadStartMarker()); };
    RunUntil(5500);
    const std::vector<test::SentMessage> loads = ports_.SentOf(0);
    ASSERT_EQ(loads.size(), 1u);  // unchanged afterwards: not sent again
    // The change is noticed at 0 and sent after a 500 ms wait. Passes then follow at 1500, 2500
    // and so on, and find the same stamp.
    EXPECT_EQ(loads[0].at, 500u);
    EXPECT_EQ(loads[0].bytes.size(), 607764u);
    EXPECT_EQ(markerAtSend, std::vector<bool>{false});
    EXPECT_TRUE(ReadStartMarker());
    EXPECT_EQ(sleeper_.sleeps[0], 500u);
    EXPECT_EQ(sleeper_.sleeps[1], 1000u);
    EXPECT_EQ(WideLines(), std::vector<std::string>{"W:检查到文件有变化"});
}

TEST_F(WatcherTest, ChangedTimeIsSentAgainWithinTheNextPass) {
    PutGoodConfig();
    SetConfigTime(0);
    onTime = [this](std::uint64_t now) {
        // The file changes just as the sleep ending at 2500 is over, so the next pass sees it at
        // once and sends after its 500 ms wait, at 3000.
        if (now == 2500) {
            SetConfigTime(5);
        }
    };
    RunUntil(6000);
    const std::vector<test::SentMessage> loads = ports_.SentOf(0);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].at, 3000u);
}

TEST_F(WatcherTest, DamagedFileSendsNothingButTheStartStillCounts) {
    // Valid hexadecimal that deciphers to a text without the root marker, so it fails in parsing
    // and not for being empty.
    PutConfig("00112233445566778899AABBCCDDEEFF");
    RunUntil(3000);
    EXPECT_TRUE(ports_.SentOf(0).empty());
    EXPECT_EQ(WideLines(), (std::vector<std::string>{"W:检查到文件有变化", "W:包头不正确！\r\n"}));
    EXPECT_TRUE(ReadStartMarker());
}

// The service's own switch follows each file that gives a rule set, and stays as it was
// for one that does not, as the driver keeps its rules.
TEST_F(WatcherTest, JsonLogFollowsTheFileAndADamagedOneKeepsIt) {
    ConfigSettings settings = InstallerSettings();
    settings[SettingElement::JsonLog] = "1";
    PutConfig(EncipherToText(BuildConfigDocument({settings, {}})));
    SetConfigTime(0);
    onTime = [&](std::uint64_t now) {
        if (now == 2500) {
            EXPECT_TRUE(context_.jsonLog);
            PutConfig("00112233445566778899AABBCCDDEEFF");
            SetConfigTime(5);
        } else if (now == 5000) {
            EXPECT_TRUE(context_.jsonLog);
            settings[SettingElement::JsonLog] = "1 ";
            PutConfig(EncipherToText(BuildConfigDocument({settings, {}})));
            SetConfigTime(10);
        }
    };
    RunUntil(8500);
    EXPECT_FALSE(context_.jsonLog);
    EXPECT_EQ(ports_.SentOf(0).size(), 2u);
}

TEST_F(WatcherTest, MissingFileIsReportedEverySecond) {
    // Creates the folder without the configuration, so the error is 2, file not found, and not 3,
    // path not found.
    machine_.Put("drives/C/KytSoft/other", "");
    RunUntil(3000);
    EXPECT_TRUE(ports_.SentOf(0).empty());
    EXPECT_EQ(WideLines(), std::vector<std::string>(3, "W:GetFileAttributesEx FALSE err = 2"));
    // Passes at 0, 1000 and 2000 each sleep one second. The 500 ms wait is absent because it
    // belongs to a detected change.
    EXPECT_EQ(sleeper_.sleeps, std::vector<std::uint32_t>(3, 1000u));
}

TEST_F(WatcherTest, StoppedLinkLoadsButSendsNothing) {
    PutGoodConfig();
    // SetUp has connected the link, so it is the closing that keeps the valid configuration from
    // being sent. The load still returns 0.
    context_.link.Close();
    EXPECT_EQ(LoadRuleSet(context_.link), 0);
    EXPECT_TRUE(ports_.Sent().empty());
}

}  // namespace
}  // namespace kyt
