// The real KytGuard.exe on host machines, read through `kythost ui` as a person reads it:
// the product's state with the service and driver really running and stopped, the tasks
// of a config.db written by the shared storage code, a changed file after the refresh,
// missing and corrupt files, and the process found by image name and ended by a close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/config/stored_form.h"
#include "console/tests/console_session.h"
#include "platform/host/machine/machine.h"
#include "platform/processes.h"

namespace kyt::console::testing {
namespace {

using protection::testing::ConfigDocument;
using protection::testing::SiteTask;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kConfigPath[] = "C:\\KytSoft\\Guard\\config.db";

// A disabled task on one file with every operation forbidden and no exception.
std::string FileTask(const std::string& path) {
    return "<File>1</File><Enabled>0</Enabled><NoRead>1</NoRead><NoWrite>1</NoWrite>"
           "<NoDelete>1</NoDelete><NoExe>1</NoExe><NoCreate>1</NoCreate><NoRaname>1</NoRaname>"
           "<MainPath>" +
           path + "</MainPath><#@#>";
}

std::string WithSystemOff(std::string document) {
    const std::string on = "<System>1</System>";
    return document.replace(document.find(on), on.size(), "<System>0</System>");
}

// The image name a process snapshot of the current machine gives `pid`, "" when none.
std::u16string SnapshotNameOf(pid_t pid) {
    std::vector<os::ProcessEntry> entries;
    EXPECT_EQ(os::SystemProcesses().Snapshot(entries), os::kErrorSuccess);
    for (const os::ProcessEntry& entry : entries) {
        if (entry.processId == static_cast<std::uint32_t>(pid)) {
            return entry.exeFile;
        }
    }
    return u"";
}

bool Shows(const Controls& c, const std::string& name, const std::string& text) {
    return TextOf(c, name) == text;
}

class Console : public ::testing::Test {
  protected:
    ConsoleSession session_;
};

TEST_F(Console, ShowsTheRunningProductAndItsTasksThenTheStoppedOne) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the driver's port takes only an administrator";
    }
    // MainPath in code page 936, as the programs write it.
    const std::string chinese = "C:\\\xCD\xF8\xD5\xBE\\\xCA\xD7\xD2\xB3.html";  // C:\网站\首页.html
    session_.WriteConfig(
        ConfigDocument(SiteTask("W", "D:\\upload\\|D:\\cache\\", "WC") + FileTask(chinese)));
    ASSERT_TRUE(session_.machine().StartProtection()) << session_.machine().Traces();
    ASSERT_TRUE(session_.Start());

    Controls c = session_.WaitFor(
        [](const Controls& s) {
            return Shows(s, "ServiceLab", "运行中") && Shows(s, "DriverLab", "已加载");
        },
        20);
    EXPECT_EQ(TextOf(c, "ServiceLab"), "运行中");
    EXPECT_EQ(TextOf(c, "DriverLab"), "已加载");
    EXPECT_EQ(TextOf(c, "ProtectionLab"), "已开启");
    EXPECT_EQ(TextOf(c, "ConfigLab"), std::string("配置文件：") + kConfigPath + "（共 2 项任务）");
    EXPECT_THAT(RowOf(c, 1), ElementsAre("1", "目录", "D:\\", "启用", "写", "2 处"));
    EXPECT_THAT(RowOf(c, 2), ElementsAre("2", "文件", "C:\\网站\\首页.html", "停用",
                                         "读 写 删 执行 创建 重命名", "无"));
    EXPECT_TRUE(RowOf(c, 3).empty());

    // The service stops the driver as it stops.
    ASSERT_EQ(session_.Kythost({"sc", "stop", "KytGdSvc"}, 60).status, 0);
    c = session_.WaitFor(
        [](const Controls& s) {
            return Shows(s, "ServiceLab", "已停止") && Shows(s, "DriverLab", "未加载");
        },
        30);
    EXPECT_EQ(TextOf(c, "ServiceLab"), "已停止");
    EXPECT_EQ(TextOf(c, "DriverLab"), "未加载");
}

TEST_F(Console, ShowsAChangedConfigurationAfterTheRefresh) {
    session_.WriteConfig(WithSystemOff(ConfigDocument(SiteTask("WDXCN", "", ""))));
    ASSERT_TRUE(session_.Start());
    Controls c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 20);
    EXPECT_EQ(TextOf(c, "ServiceLab"), "未安装");
    EXPECT_EQ(TextOf(c, "DriverLab"), "未安装");
    EXPECT_EQ(TextOf(c, "ProtectionLab"), "已关闭");
    EXPECT_THAT(RowOf(c, 1),
                ElementsAre("1", "目录", "D:\\", "启用", "写 删 执行 创建 重命名", "无"));
    EXPECT_TRUE(RowOf(c, 2).empty());

    std::string tasks;
    for (int i = 1; i <= 11; ++i) {
        tasks += FileTask("D:\\page" + std::to_string(i) + ".html");
    }
    session_.WriteConfig(ConfigDocument(tasks));
    ASSERT_EQ(session_.Ui("click", {"RefreshBtn"}).status, 0);
    c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 11).empty(); }, 5);
    EXPECT_EQ(TextOf(c, "ProtectionLab"), "已开启");
    EXPECT_EQ(TextOf(c, "ConfigLab"), std::string("配置文件：") + kConfigPath + "（共 11 项任务）");
    for (int row = 1; row <= 11; ++row) {
        EXPECT_THAT(RowOf(c, row), ElementsAre(std::to_string(row), "文件",
                                               "D:\\page" + std::to_string(row) + ".html", "停用",
                                               "读 写 删 执行 创建 重命名", "无"));
    }
    // Nine rows fit: the last two are scrolled out until chosen.
    EXPECT_TRUE(c["TaskList.9"].Visible());
    EXPECT_FALSE(c["TaskList.11"].Visible());
    ASSERT_EQ(session_.Ui("select", {"TaskList", "11"}).status, 0);
    EXPECT_TRUE(session_.Read()["TaskList.11"].Visible());
}

TEST_F(Console, MissingOrCorruptConfigurationShowsItsLine) {
    session_.RemoveConfig();
    ASSERT_TRUE(session_.Start());
    const struct {
        const char* name;
        std::string bytes;  // empty name of a file: no file
        std::string line;
    } cases[] = {
        {"missing", "", std::string("未找到配置文件：") + kConfigPath},
        {"corrupt", std::string(352, 'F'),
         std::string("配置文件无法解密（已损坏或不是本产品的文件）：") + kConfigPath},
        {"not hexadecimal", "<KytGuard><Settings>",
         std::string("配置文件无法解密（已损坏或不是本产品的文件）：") + kConfigPath},
        {"empty", "", std::string("配置文件为空或无法读取：") + kConfigPath},
    };
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {
            session_.WriteConfigBytes(c.bytes);
        }
        first = false;
        const Controls shown =
            session_.WaitFor([&](const Controls& s) { return Shows(s, "ConfigLab", c.line); }, 10);
        EXPECT_EQ(TextOf(shown, "ConfigLab"), c.line) << c.name;
        EXPECT_EQ(TextOf(shown, "ProtectionLab"), "未知") << c.name;
        EXPECT_TRUE(RowOf(shown, 1).empty()) << c.name;
    }
    // A good file again: the window is still there and shows it.
    session_.WriteConfig(ConfigDocument(SiteTask("W", "", "")));
    const Controls back =
        session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    EXPECT_EQ(TextOf(back, "ProtectionLab"), "已开启");
    EXPECT_TRUE(session_.Running());
}

TEST_F(Console, IsFoundByItsImageNameAndEndsOnClose) {
    session_.WriteConfig(ConfigDocument(""));
    ASSERT_TRUE(session_.Start());
    EXPECT_THAT(session_.Kythost({"ui", "list"}).out,
                HasSubstr("\tKytGuard.exe\tKyt·防篡改管理控制台"));
    os::host::UseMachineRoot(session_.machine().machine().root());
    // The uninstaller's look-up; another suite's KytGuard.exe may be listed as well.
    EXPECT_EQ(SnapshotNameOf(session_.pid()), u"KytGuard.exe");

    ASSERT_EQ(session_.Ui("close").status, 0);
    EXPECT_EQ(session_.ExitReport(20), "exit code 0");
    EXPECT_FALSE(session_.Running());
    EXPECT_EQ(session_.Kythost({"ui", "list"}).out.find("KytGuard.exe"), std::string::npos);
    EXPECT_EQ(SnapshotNameOf(session_.pid()), u"");
    os::host::UseMachineRoot("");
}

}  // namespace
}  // namespace kyt::console::testing
