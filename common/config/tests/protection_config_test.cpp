#include "common/config/protection_config.h"

#include <gtest/gtest.h>

#include <string>

namespace kyt {
namespace {

std::string Document(const std::string& settings, const std::string& tasks) {
    return "<KytGuard><Settings>" + settings + "</Settings><Tasks>" + tasks + "</Tasks>";
}

const std::string kSettingsOn =
    "<System>1</System><AutoLog>1</AutoLog><SysLog>1</SysLog><ProtSelf>1</ProtSelf>";

// The terminator is included, so tasks can simply be joined. Further elements go after MainPath.
std::string EnabledTask(const std::string& path, const std::string& more = "") {
    return "<Enabled>1</Enabled><MainPath>" + path + "</MainPath>" + more + "<#@#>";
}

ProtectionConfig Read(const std::string& text, const PathPolicy& policy = {}) {
    ProtectionConfig config;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ReadProtection(text, policy, config), ProtectionRead::Ok);
    return config;
}

TEST(ProtectionConfig, OnlyTheExactTextOneIsOn) {
    // Blanks count here: " 1" is off, whereas the start marker in KytGuard.db is read through
    // functions that trim them.
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"1", true},   {"0", false},    {"", false},   {" 1", false},
                 {"1 ", false}, {"true", false}, {"11", false}, {"01", false}};
    for (const auto& c : cases) {
        const std::string flag = c.text;
        // One text goes into six flags at once, four settings and two of the task, so they are all
        // held to the same rule.
        const ProtectionConfig config = Read(Document(
            "<System>" + flag + "</System><AutoLog>" + flag + "</AutoLog><SysLog>" + flag +
                "</SysLog><ProtSelf>" + flag + "</ProtSelf>",
            EnabledTask("C:\\w\\", "<File>" + flag + "</File><NoExe>" + flag + "</NoExe>")));
        EXPECT_EQ(config.settings.protectionEnabled, c.on) << c.text;
        EXPECT_EQ(config.settings.recordingEnabled, c.on) << c.text;
        EXPECT_EQ(config.settings.skipExplorerRecords, c.on) << c.text;
        EXPECT_EQ(config.settings.selfGuardEnabled, c.on) << c.text;
        // Fatal, since the next lines use the first task.
        ASSERT_EQ(config.tasks.size(), 1u);
        EXPECT_EQ(config.tasks[0].wholeFile, c.on) << c.text;
        EXPECT_EQ(config.tasks[0].deny[static_cast<size_t>(ProtectedKind::Execute)], c.on);
    }
}

// JsonLog is the service's own switch; wherever it stands, the other settings and the
// tasks read exactly as without it, and it is on only for "1".
TEST(ProtectionConfig, JsonLogChangesNothingElseWhereverItStands) {
    const std::string off =
        "<System>0</System><AutoLog>0</AutoLog><SysLog>0</SysLog><ProtSelf>0</ProtSelf>";
    for (const std::string& settings : {kSettingsOn, off}) {
        const ProtectionConfig without = Read(Document(settings, EnabledTask("C:\\w\\")));
        EXPECT_FALSE(without.settings.jsonLogEnabled);
        for (const std::string json : {"<JsonLog>1</JsonLog>", "<JsonLog>0</JsonLog>"}) {
            for (const std::string& placed : {json + settings, settings + json}) {
                const ProtectionConfig with = Read(Document(placed, EnabledTask("C:\\w\\")));
                EXPECT_EQ(with.settings.protectionEnabled, without.settings.protectionEnabled);
                EXPECT_EQ(with.settings.recordingEnabled, without.settings.recordingEnabled);
                EXPECT_EQ(with.settings.skipExplorerRecords, without.settings.skipExplorerRecords);
                EXPECT_EQ(with.settings.selfGuardEnabled, without.settings.selfGuardEnabled);
                EXPECT_EQ(with.settings.jsonLogEnabled, json == "<JsonLog>1</JsonLog>") << placed;
                ASSERT_EQ(with.tasks.size(), 1u);
            }
        }
    }
}

// Audit is a task's own flag: on only for "1", and wherever it stands in the task the
// rest of the task reads as without it.
TEST(ProtectionConfig, AuditIsOnOnlyForTheTextOneWhereverItStands) {
    const std::string more = "<NoWrite>1</NoWrite><File>1</File>";
    const ProtectionConfig without = Read(Document(kSettingsOn, EnabledTask("C:\\w\\", more)));
    ASSERT_EQ(without.tasks.size(), 1u);
    EXPECT_FALSE(without.tasks[0].audit);
    for (const std::string value : {"1", "0", "", " 1", "true"}) {
        const std::string audit = "<Audit>" + value + "</Audit>";
        for (const std::string& task :
             {audit + EnabledTask("C:\\w\\", more), EnabledTask("C:\\w\\", more + audit)}) {
            const ProtectionConfig with = Read(Document(kSettingsOn, task));
            ASSERT_EQ(with.tasks.size(), 1u) << task;
            EXPECT_EQ(with.tasks[0].audit, value == "1") << task;
            EXPECT_EQ(with.tasks[0].mainPath, without.tasks[0].mainPath);
            EXPECT_EQ(with.tasks[0].wholeFile, without.tasks[0].wholeFile);
            EXPECT_EQ(with.tasks[0].deny, without.tasks[0].deny);
        }
    }
}

TEST(ProtectionConfig, SkippedTasksDoNotUseAPlace) {
    // Five tasks to be ignored: one disabled, one without Enabled, one with an empty path, one
    // without a path and one whose path is a byte over the limit.
    std::string tasks =
        "<Enabled>0</Enabled><MainPath>C:\\off\\</MainPath><#@#>"
        "<MainPath>C:\\missing-enabled\\</MainPath><#@#>"
        "<Enabled>1</Enabled><MainPath></MainPath><#@#>"
        "<Enabled>1</Enabled><#@#>"
        "<Enabled>1</Enabled><MainPath>" +
        std::string(1025, 'p') + "</MainPath><#@#>";
    for (int i = 0; i < 70; ++i)
        tasks += EnabledTask("C:\\t" + std::to_string(i) + "\\");
    const ProtectionConfig config = Read(Document(kSettingsOn, tasks));
    ASSERT_EQ(config.tasks.size(), 64u);
    EXPECT_EQ(config.tasks.front().mainPath, "C:\\t0\\");
    // If the five ignored tasks had used places, only 59 would be left and the last task would be
    // number 58.
    EXPECT_EQ(config.tasks.back().mainPath, "C:\\t63\\");
}

TEST(ProtectionConfig, MainPathOfExactly1024BytesIsKept) {
    // The limit itself is allowed; the test before this one shows that 1025 bytes are not.
    const ProtectionConfig config =
        Read(Document(kSettingsOn, EnabledTask(std::string(1024, 'p'))));
    ASSERT_EQ(config.tasks.size(), 1u);
    EXPECT_EQ(config.tasks[0].mainPath.size(), 1024u);
}

TEST(ProtectionConfig, ExceptionsAreCutAtBarsWithEmptyPiecesDropped) {
    // Bars at the start, doubled in the middle and doubled at the end, each leaving an empty piece
    // to drop.
    const ProtectionConfig config =
        Read(Document(kSettingsOn, EnabledTask("C:\\w\\",
                                               "<SubPath>|C:\\w\\a\\||C:\\w\\b\\||</SubPath>"
                                               "<SubYesWrite>1</SubYesWrite>")));
    const ProtectionTask& task = config.tasks.at(0);
    EXPECT_TRUE(task.exceptionsRead);
    EXPECT_EQ(task.exceptions, (std::vector<std::string>{"C:\\w\\a\\", "C:\\w\\b\\"}));
    // SubYesWrite is the second allowance, so only index 1 is on; the five missing ones read as
    // off.
    EXPECT_EQ(task.allow, (std::array<bool, 6>{false, true, false, false, false, false}));
}

TEST(ProtectionConfig, AtMost64Exceptions) {
    std::string sub;
    // 70 pieces, e0 to e69, of which the first 64 are kept.
    for (int i = 0; i < 70; ++i)
        sub += "e" + std::to_string(i) + "|";
    const ProtectionConfig config =
        Read(Document(kSettingsOn, EnabledTask("C:\\w\\", "<SubPath>" + sub + "</SubPath>")));
    ASSERT_EQ(config.tasks.at(0).exceptions.size(), 64u);
    EXPECT_EQ(config.tasks[0].exceptions.back(), "e63");
}

TEST(ProtectionConfig, NoExceptionsWhenReadIsForbiddenOrSubPathEmpty) {
    // Given to all three tasks, so the flags stay off because of the rule and not for lack of a
    // value.
    const std::string allow = "<SubYesRead>1</SubYesRead><SubYesExe>1</SubYesExe>";
    // Three ways to have no exceptions: reading forbidden, SubPath empty, SubPath missing.
    const ProtectionConfig config = Read(Document(
        kSettingsOn,
        EnabledTask("C:\\a\\", "<NoRead>1</NoRead><SubPath>C:\\a\\x\\</SubPath>" + allow) +
            EnabledTask("C:\\b\\", "<SubPath></SubPath>" + allow) + EnabledTask("C:\\c\\", allow)));
    ASSERT_EQ(config.tasks.size(), 3u);
    for (const ProtectionTask& task : config.tasks) {
        EXPECT_FALSE(task.exceptionsRead) << task.mainPath;
        EXPECT_TRUE(task.exceptions.empty()) << task.mainPath;
        EXPECT_EQ(task.allow, (std::array<bool, 6>{})) << task.mainPath;
    }
}

TEST(ProtectionConfig, SubPathOfOnlyBarsReadsTheAllowancesButNoException) {
    const ProtectionConfig config = Read(Document(
        kSettingsOn, EnabledTask("C:\\w\\", "<SubPath>|||</SubPath><SubYesRead>1</SubYesRead>")));
    // The text "|||" is not empty, so the exceptions count as read although no piece is left.
    EXPECT_TRUE(config.tasks.at(0).exceptionsRead);
    EXPECT_TRUE(config.tasks[0].exceptions.empty());
    EXPECT_TRUE(config.tasks[0].allow[0]);
}

TEST(ProtectionConfig, ConvertedPathsOverTheirLimitAreSkipped) {
    PathPolicy policy;
    // Replaces the two characters of the drive with ten, so a converted path is 8 bytes longer
    // than the written one.
    policy.convert = [](std::string_view p) { return "\\Device\\V1" + std::string(p.substr(2)); };
    policy.maxMainPathBytes = 20;
    // Exactly the converted length of the first exception, 10 + 5, which is kept; the second has
    // 16 and is skipped, and the third is still reached.
    policy.maxExceptionBytes = 15;
    const ProtectionConfig config =
        Read(Document(kSettingsOn,
                      EnabledTask("C:\\much-too-long\\") +  // 10 + 15 bytes: skipped
                          EnabledTask("C:\\ok\\", "<SubPath>C:\\abcd|C:\\abcde|C:\\x</SubPath>")),
             policy);
    ASSERT_EQ(config.tasks.size(), 1u);
    EXPECT_EQ(config.tasks[0].mainPath, "\\Device\\V1\\ok\\");
    EXPECT_EQ(config.tasks[0].exceptions,
              (std::vector<std::string>{"\\Device\\V1\\abcd", "\\Device\\V1\\x"}));
}

TEST(ProtectionConfig, Refusals) {
    ProtectionConfig config;
    EXPECT_EQ(ReadProtection("", {}, config), ProtectionRead::NoRootMarker);
    // A blank before the marker is enough for a refusal, whatever the settings hold.
    EXPECT_EQ(ReadProtection(" <KytGuard><Settings>x</Settings>", {}, config),
              ProtectionRead::NoRootMarker);
    EXPECT_EQ(ReadProtection("<KytGuard><Tasks></Tasks>", {}, config), ProtectionRead::NoSettings);
    // An empty Settings element is answered like a missing one.
    EXPECT_EQ(ReadProtection("<KytGuard><Settings></Settings>", {}, config),
              ProtectionRead::NoSettings);
    // Both markers are there but in the wrong order: no closing marker follows the opening one, so
    // the text between them is empty.
    EXPECT_EQ(ReadProtection("<KytGuard></Settings><Settings>", {}, config),
              ProtectionRead::NoSettings);
}

TEST(ProtectionConfig, MissingTasksEndKeepsTheSettings) {
    // The text stops after the task. The settings are cut out separately, so the read still
    // succeeds and only the tasks are lost.
    const ProtectionConfig config =
        Read("<KytGuard><Settings>" + kSettingsOn + "</Settings><Tasks>" + EnabledTask("C:\\"));
    EXPECT_TRUE(config.settings.protectionEnabled);
    EXPECT_TRUE(config.tasks.empty());
}

TEST(ProtectionConfig, LargeDocumentsAreReadWithinTheLimits) {
    std::string tasks;
    // Far more pieces than the 64 places; being disabled, they use none, and the last task is
    // still reached.
    for (int i = 0; i < 10000; ++i)
        tasks += "<Enabled>0</Enabled><MainPath>C:\\x</MainPath><#@#>";
    const std::string huge(100 * 1024, 'h');
    // 102400 bytes of main path exceed the fixed limit of 1024, so the task is dropped before its
    // exceptions are looked at.
    tasks += EnabledTask(huge, "<SubPath>" + huge + "|" + huge + "</SubPath>");
    tasks += EnabledTask("C:\\last\\", "<SubPath>" + huge + "|C:\\last\\up\\</SubPath>");
    PathPolicy policy;
    // The default has no limit and would keep the huge exception of the last task.
    policy.maxExceptionBytes = 128;
    const ProtectionConfig config = Read(Document(kSettingsOn, tasks), policy);
    ASSERT_EQ(config.tasks.size(), 1u);
    EXPECT_EQ(config.tasks[0].mainPath, "C:\\last\\");
    // The overlong first exception is skipped without ending the list, so the one after it is
    // kept.
    EXPECT_EQ(config.tasks[0].exceptions, (std::vector<std::string>{"C:\\last\\up\\"}));
}

}  // namespace
}  // namespace kyt
