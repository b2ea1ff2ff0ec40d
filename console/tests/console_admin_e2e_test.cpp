// The console administering a protected host machine through its window, as a person
// would through `kythost ui`: tasks added, removed and refused, the settings, the access
// password, the day's log and the "would this be refused?" page, each checked against the
// real service and host driver and against config.db itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/config/stored_form.h"
#include "console/tests/console_session.h"

namespace kyt::console::testing {
namespace {

using protection::testing::ConfigDocument;
using protection::testing::kInstallHost;
using protection::testing::ReadAll;
using protection::testing::SiteTask;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives the console by its named controls and compares three things: what the window shows, what
// the deciphered config.db holds, and whether a real write to the site's page gets through.
// StartWith writes the configuration, starts the protection and then the console, and must run
// before a control is used. A change made in the window reaches the list, the service and the
// driver some time later, so the tests poll: WaitFor rereads the controls, and
// SecondsUntilWritable repeats the write. The result of a wait is not checked by the wait itself,
// which is why an expectation on the same state usually follows it.
bool Shown(const Controls& c, const std::string& name) {
    const auto it = c.find(name);
    return it != c.end() && it->second.Visible();
}

// Compares the whole text and does not ask whether the control is visible; Shown is for that.
bool Shows(const Controls& c, const std::string& name, const std::string& text) {
    return TextOf(c, name) == text;
}

class ConsoleAdmin : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so without root no protection is
        // started.
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root: the driver's port takes only an administrator";
        }
    }

    // Starts the protection with `tasks`, then the console, and waits for its first reading.
    void StartWith(const std::string& tasks) {
        // The file is written before the service starts, so the first configuration the service
        // can read is the test's own. An ASSERT that fails here leaves this helper only: the
        // failure is recorded, but the calling test goes on.
        session_.WriteConfig(ConfigDocument(tasks));
        ASSERT_TRUE(session_.machine().StartProtection()) << session_.machine().Traces();
        ASSERT_TRUE(session_.Start());
        session_.WaitFor([](const Controls& s) { return Shows(s, "ServiceLab", "运行中"); }, 20);
    }

    // Really overwrites index.html, so a true result has changed the page. A refused attempt has
    // an effect too: it is what the log tests count on to get a new line.
    bool PageWritable() {
        return session_.machine()
                   .Shell("echo edited > " + session_.machine().site() + "/index.html")
                   .status == 0;
    }

    // Polls the write until it is refused (or allowed again); seconds it took, -1 if never.
    double SecondsUntilWritable(bool writable, double limit) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // The time is taken before the attempt, so the page is tried at least once, and once
            // more after the limit has passed. The result is when the successful attempt began,
            // possibly close to 0, and the callers therefore test for at least 0 against the -1.
            // There is no sleep; the shell command sets the pace.
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (PageWritable() == writable) {
                return spent;
            }
            if (spent > limit) {
                return -1;
            }
        }
    }

    // Returns without waiting for what the click leads to; the tests poll for that themselves.
    void Click(const std::string& name) {
        ASSERT_EQ(session_.Ui("click", {name}).status, 0) << name;
    }
    void Type(const std::string& name, const std::string& text) {
        ASSERT_EQ(session_.Ui("type", {name, text}).status, 0) << name;
    }
    // The tests give the answer before the click that raises the message box, and read the box's
    // text afterwards with the boxes command.
    void Answer(const std::string& answer) {
        ASSERT_EQ(session_.Kythost({"answer", answer}).status, 0);
    }

    // config.db's plaintext as it is now.
    std::string StoredDocument() {
        // Read straight from the host's folder, past both the window and the service, so it shows
        // what was really saved.
        return DecipherFromText(ReadAll(session_.machine().Host(kInstallHost) + "/config.db"));
    }

    // Types the path in lowercase with a forward slash; the tests expect it listed and stored as
    // D:\, which covers the site's page. It does not wait for the outcome of the save, because one
    // caller expects the save to be refused.
    void AddWriteTaskOverTheSite() {
        Click("AddTaskBtn");
        session_.WaitFor([](const Controls& s) { return Shown(s, "PathEd"); }, 5);
        Type("PathEd", "d:/");
        Click("DenyWriteChk");
        Click("SaveTaskBtn");
    }

    ConsoleSession session_;
};

TEST_F(ConsoleAdmin, ATaskAddedInTheWindowIsInForceAndRemovedIsNot) {
    StartWith("");
    // The page must be writable first, or the refusal further down would prove nothing about the
    // added task.
    ASSERT_TRUE(PageWritable());

    AddWriteTaskOverTheSite();
    Controls c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    // The pieces are number, kind, path, state, denied operations and exceptions.
    EXPECT_THAT(RowOf(c, 1), ElementsAre("1", "目录", "D:\\", "启用", "写", "无"));
    EXPECT_TRUE(Shown(c, "TaskList"));
    // The elements are matched as one unbroken run, so this also shows that no Audit element is
    // written for a task that is not in audit mode.
    EXPECT_THAT(StoredDocument(),
                HasSubstr("<File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
                          "<NoDelete>0</NoDelete><NoExe>0</NoExe><NoCreate>0</NoCreate>"
                          "<NoRaname>0</NoRaname><MainPath>D:\\</MainPath><#@#></Tasks>"));
    // The row in the list proves only that the console has the task. The driver's refusal comes
    // later and is polled for separately.
    const double inForce = SecondsUntilWritable(false, 20);
    std::printf("the added task was in force after %.2f s\n", inForce);
    EXPECT_GE(inForce, 0) << "the write was never refused";

    ASSERT_EQ(session_.Ui("select", {"TaskList", "1"}).status, 0);
    Answer("yes");
    Click("RemoveTaskBtn");
    c = session_.WaitFor([](const Controls& s) { return RowOf(s, 1).empty(); }, 10);
    EXPECT_TRUE(RowOf(c, 1).empty());
    EXPECT_THAT(session_.Kythost({"boxes"}).out, HasSubstr("确定要删除第 1 个任务吗？"));
    EXPECT_GE(SecondsUntilWritable(true, 20), 0) << "the removed task still refuses";
}

TEST_F(ConsoleAdmin, DisablesAndEnablesATaskAndRefusesASixtyFifthEnabledOne) {
    std::string tasks;
    // The 64 tasks fill the limit but name files on C:, so none of them covers the site. A write
    // refused later on can only come from the task added over D:\.
    for (int i = 1; i <= 64; ++i) {
        tasks += "<File>1</File><Enabled>1</Enabled><NoWrite>1</NoWrite><MainPath>C:\\site" +
                 std::to_string(i) + ".html</MainPath><#@#>";
    }
    StartWith(tasks);
    const std::string before = StoredDocument();

    AddWriteTaskOverTheSite();
    Controls c =
        session_.WaitFor([](const Controls& s) { return !TextOf(s, "EditorMsgLab").empty(); }, 10);
    EXPECT_EQ(TextOf(c, "EditorMsgLab"), "最多只能启用 64 个任务，请先停用或删除一个任务");
    // The whole document is compared, so a refused save that altered anything else in the file
    // would show as well.
    EXPECT_EQ(StoredDocument(), before);
    EXPECT_TRUE(RowOf(c, 65).empty());

    // Disabled, the task makes room: the same task, enabled, is taken.
    Click("CancelTaskBtn");
    // With row 3 disabled 63 enabled tasks are left. The new one is then the 64th enabled,
    // although it is listed as row 65.
    ASSERT_EQ(session_.Ui("select", {"TaskList", "3"}).status, 0);
    Click("DisableTaskBtn");
    // The size is tested first because a row not yet there comes back empty, and taking piece 3 of
    // it would be out of range.
    c = session_.WaitFor(
        [](const Controls& s) { return RowOf(s, 3).size() == 6 && RowOf(s, 3)[3] == "停用"; }, 10);
    EXPECT_EQ(RowOf(c, 3).at(3), "停用");
    AddWriteTaskOverTheSite();
    c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 65).empty(); }, 10);
    EXPECT_THAT(RowOf(c, 65), ElementsAre("65", "目录", "D:\\", "启用", "写", "无"));
    EXPECT_GE(SecondsUntilWritable(false, 20), 0);
    // Enabling row 3 again would make 65, so the limit holds for the list's button as well as for
    // the editor. Here the message appears in the list's own label.
    ASSERT_EQ(session_.Ui("select", {"TaskList", "3"}).status, 0);
    Click("EnableTaskBtn");
    c = session_.WaitFor([](const Controls& s) { return !TextOf(s, "TaskMsgLab").empty(); }, 10);
    EXPECT_EQ(TextOf(c, "TaskMsgLab"), "最多只能启用 64 个任务，请先停用或删除一个任务");
}

TEST_F(ConsoleAdmin, WarnsBeforeATaskThatWouldStopTheMachine) {
    StartWith("");
    Click("AddTaskBtn");
    Type("PathEd", "C:\\Windows\\System32");
    Click("DenyExecChk");
    // Declined first: the editor must stay open with its entries and the file must keep its empty
    // task list. The second save below then uses the same entries with the answer yes.
    Answer("no");
    Click("SaveTaskBtn");
    Controls c = session_.WaitFor([](const Controls& s) { return Shown(s, "PathEd"); }, 5);
    EXPECT_THAT(session_.Kythost({"boxes"}).out, HasSubstr("Windows 将无法正常运行"));
    EXPECT_TRUE(Shown(c, "SaveTaskBtn"));
    EXPECT_THAT(StoredDocument(), HasSubstr("<Tasks></Tasks>"));

    Answer("yes");
    Click("SaveTaskBtn");
    c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    // The path was typed without a closing backslash and is listed with one, as a folder task's
    // path has to be to leave out namesakes.
    EXPECT_THAT(RowOf(c, 1),
                ElementsAre("1", "目录", "C:\\Windows\\System32\\", "启用", "执行", "无"));
}

TEST_F(ConsoleAdmin, TheMasterSwitchTurnsProtectionOffAndOn) {
    StartWith(SiteTask("W", "", ""));
    // The rules must be in force before the switch is turned off; otherwise the page could be
    // writable merely because they had not arrived yet.
    ASSERT_TRUE(session_.machine().WaitForRulesInForce());
    Click("TabSettings");
    Controls c = session_.WaitFor([](const Controls& s) { return Shown(s, "SystemChk"); }, 5);
    EXPECT_THAT(c["SystemChk"].states, HasSubstr("selected"));
    Click("SystemChk");
    Click("SaveSettingsBtn");
    c = session_.WaitFor([](const Controls& s) { return Shows(s, "SettingsMsgLab", "设置已保存"); },
                         5);
    EXPECT_EQ(TextOf(c, "SettingsMsgLab"), "设置已保存");
    EXPECT_THAT(StoredDocument(), HasSubstr("<System>0</System>"));
    // The stored 0 shows that the console saved the switch; this write shows that the service and
    // driver followed it.
    EXPECT_GE(SecondsUntilWritable(true, 20), 0);
    Click("TabTasks");
    c = session_.WaitFor([](const Controls& s) { return Shows(s, "ProtectionLab", "已关闭"); }, 10);
    EXPECT_EQ(TextOf(c, "ProtectionLab"), "已关闭");
}

TEST_F(ConsoleAdmin, TheJsonLogSwitchMakesTheServiceWriteTheDaysJsonFile) {
    StartWith(SiteTask("W", "", ""));
    ASSERT_TRUE(session_.machine().WaitForRulesInForce());
    Click("TabSettings");
    Controls c = session_.WaitFor([](const Controls& s) { return Shown(s, "JsonLogChk"); }, 5);
    // The switch has to start out off, so that the click below turns it on and not off.
    EXPECT_THAT(c["JsonLogChk"].states, Not(HasSubstr("selected")));
    Click("JsonLogChk");
    Click("SaveSettingsBtn");
    session_.WaitFor([](const Controls& s) { return Shows(s, "SettingsMsgLab", "设置已保存"); }, 5);
    EXPECT_THAT(StoredDocument(), HasSubstr("<ProtSelf>1</ProtSelf><JsonLog>1</JsonLog>"));
    // Refused writes until the service, having read the new file, writes their JSON lines.
    const std::string json = session_.machine().TodaysLogPath(".jsonl");
    // At most 100 turns with 200 ms between them, so about 20 s plus the time of the writes. Each
    // turn makes a fresh refusal, because one made before the service read the new settings leaves
    // no JSON line.
    for (int i = 0; i < 100 && ReadAll(json).empty(); ++i) {
        EXPECT_FALSE(PageWritable());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_THAT(ReadAll(json), HasSubstr("\"path\":\"D:\\\\index.html\\\\\""));
}

TEST_F(ConsoleAdmin, APasswordIsStoredHashedAndAskedAtTheNextStart) {
    StartWith(SiteTask("W", "", ""));
    Click("TabSettings");
    Type("NewPassEd", "s3cret!");
    // Differs from the first entry in its last character only, so the comparison has to cover the
    // whole text.
    Type("NewPass2Ed", "s3cret?");
    Click("SetPassBtn");
    Controls c =
        session_.WaitFor([](const Controls& s) { return !TextOf(s, "PassMsgLab").empty(); }, 5);
    EXPECT_EQ(TextOf(c, "PassMsgLab"), "两次输入的密码不一致");
    Type("NewPassEd", "s3cret!");
    c = session_.Read();
    // Seven dots for the seven characters just typed: nothing of the refused first try is left in
    // the box.
    EXPECT_EQ(TextOf(c, "NewPassEd"), "●●●●●●●");  // typed, never shown
    Type("NewPass2Ed", "s3cret!");
    Click("SetPassBtn");
    c = session_.WaitFor([](const Controls& s) { return Shows(s, "PassMsgLab", "密码已设置"); },
                         10);
    EXPECT_EQ(TextOf(c, "PassMsgLab"), "密码已设置");
    const std::string stored = StoredDocument();
    EXPECT_THAT(stored, HasSubstr("<SysPass>pbkdf2-sha256$"));
    // The part common to both tries is looked for, so neither of them may be in the document in
    // plain form.
    EXPECT_THAT(stored, Not(HasSubstr("s3cret")));

    ASSERT_EQ(session_.Ui("close").status, 0);
    // The old process has to be gone before the new one starts. What the second start knows of the
    // password can then come only from config.db.
    ASSERT_EQ(session_.ExitReport(20), "exit code 0");
    ASSERT_TRUE(session_.Start());
    c = session_.Read();
    EXPECT_TRUE(Shown(c, "PassEd"));
    EXPECT_FALSE(Shown(c, "TaskList"));
    EXPECT_FALSE(Shown(c, "TabTasks"));
    EXPECT_TRUE(RowOf(c, 1).empty());  // nothing of the tasks before the password
    Type("PassEd", "wrong");
    Click("PassOkBtn");
    c = session_.WaitFor([](const Controls& s) { return !TextOf(s, "PassErrLab").empty(); }, 10);
    // The message counts the failed tries, and this is the first since the start.
    EXPECT_EQ(TextOf(c, "PassErrLab"), "密码错误（第 1 次）");
    EXPECT_FALSE(Shown(c, "TaskList"));
    // One wrong try must not shut out the right password; it is accepted in the same window and
    // the tasks appear.
    Type("PassEd", "s3cret!");
    Click("PassOkBtn");
    c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    EXPECT_TRUE(Shown(c, "TaskList"));
    EXPECT_THAT(RowOf(c, 1), ElementsAre("1", "目录", "D:\\", "启用", "写", "无"));
}

TEST_F(ConsoleAdmin, TheLogShowsARefusalJustCausedAndFiltersIt) {
    StartWith(SiteTask("W", "", ""));
    // Waiting for the rules also leaves a refused write in the day's log, and that is the row
    // looked for below.
    ASSERT_TRUE(session_.machine().WaitForRulesInForce());
    Click("TabLogs");
    Controls c =
        session_.WaitFor([](const Controls& s) { return RowOf(s, "LogList", 1).size() == 6; }, 15);
    const std::vector<std::string> row = RowOf(c, "LogList", 1);
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[1], "拦截");
    EXPECT_EQ(row[4], "修改");
    EXPECT_EQ(row[5], "D:\\index.html\\");  // file paths end with the driver's backslash

    // The file grows while the page is shown: the new line comes first.
    const std::string count = TextOf(c, "LogCountLab");
    // A second refusal, made while the log page is open, so the changed count comes from the page
    // rereading the file without a click.
    ASSERT_FALSE(PageWritable());
    c = session_.WaitFor([&](const Controls& s) { return TextOf(s, "LogCountLab") != count; }, 15);
    EXPECT_NE(TextOf(c, "LogCountLab"), count);

    Type("PathFilterEd", "no-such-page");
    c = session_.WaitFor([](const Controls& s) { return RowOf(s, "LogList", 1).empty(); }, 5);
    EXPECT_TRUE(RowOf(c, "LogList", 1).empty());
    EXPECT_THAT(TextOf(c, "LogCountLab"), HasSubstr("符合条件 0 条"));
    // The log has the name in lowercase, so a match here shows that the path filter disregards
    // case. The operation filter is applied together with it.
    Type("PathFilterEd", "INDEX.HTML");
    Type("OpFilterEd", "修改");
    c = session_.WaitFor([](const Controls& s) { return !RowOf(s, "LogList", 1).empty(); }, 5);
    EXPECT_EQ(RowOf(c, "LogList", 1).at(4), "修改");

    Click("PrevDayBtn");
    c = session_.WaitFor([](const Controls& s) { return RowOf(s, "LogList", 1).empty(); }, 5);
    EXPECT_EQ(TextOf(c, "LogMsgLab"), "这一天没有拦截记录");
}

TEST_F(ConsoleAdmin, TheCheckPageGivesTheDriversAnswerAndWhatDecidesIt) {
    StartWith(SiteTask("W", "D:\\upload\\", "W"));
    Click("TabCheck");
    Type("CheckPathEd", "D:\\index.html");
    Click("CheckBtn");
    Controls c =
        session_.WaitFor([](const Controls& s) { return !TextOf(s, "CheckAnswerLab").empty(); }, 5);
    EXPECT_EQ(TextOf(c, "CheckAnswerLab"), "会被拦截");
    EXPECT_THAT(TextOf(c, "CheckTaskLab"), HasSubstr("第 1 个任务"));
    // The page's answer is worked out by the console; a real write to the same file confirms it.
    EXPECT_GE(SecondsUntilWritable(false, 20), 0);  // and the driver agrees

    Type("CheckPathEd", "d:/upload/a.txt");
    Click("CheckBtn");
    c = session_.WaitFor([](const Controls& s) { return Shows(s, "CheckAnswerLab", "允许"); }, 5);
    EXPECT_EQ(TextOf(c, "CheckAnswerLab"), "允许");
    EXPECT_THAT(TextOf(c, "CheckExceptLab"), HasSubstr("D:\\upload\\"));
}

TEST_F(ConsoleAdmin, WhatKyttoolWritesTheConsoleListsAndTheServiceEnforces) {
    StartWith("");
    const std::string config = session_.machine().Host(kInstallHost) + "/config.db";
    const std::string tool = std::string(KYTTOOL_PATH) + " task add " + config +
                             " d:/ --deny write,delete --except D:/upload --allow write";
    // Under self-guard only the programs of the installation may change config.db.
    const std::string before = StoredDocument();
    // The tool runs from the test's shell and not as a program of the installation, so self-guard
    // refuses its write and the file must stay as it was.
    const protection::testing::ShellResult refused = session_.machine().Shell(tool);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("Permission denied"));
    EXPECT_EQ(StoredDocument(), before);

    Click("TabSettings");
    session_.WaitFor([](const Controls& s) { return Shown(s, "ProtSelfChk"); }, 5);
    // Self-guard is on at the start, so this click turns it off and the tool can be let through.
    Click("ProtSelfChk");
    Click("SaveSettingsBtn");
    protection::testing::ShellResult added;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Self-guard ends only once the service has taken up the saved settings, so the command is
    // repeated for up to 20 s. A refused try changes nothing and the first success ends the loop,
    // so the task is added once.
    do {
        added = session_.machine().Shell(tool);
    } while (added.status != 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(added.status, 0) << added.output;
    Click("TabTasks");
    Controls c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    EXPECT_THAT(RowOf(c, 1), ElementsAre("1", "目录", "D:\\", "启用", "写 删", "1 处"));
    EXPECT_GE(SecondsUntilWritable(false, 20), 0);

    // Edited in the window, the task reads back the same through kyttool.
    ASSERT_EQ(session_.Ui("select", {"TaskList", "1"}).status, 0);
    Click("EditTaskBtn");
    c = session_.WaitFor([](const Controls& s) { return Shown(s, "PathEd"); }, 5);
    EXPECT_EQ(TextOf(c, "PathEd"), "D:\\");
    EXPECT_THAT(RowOf(c, "ExceptList", 1), ElementsAre("D:\\upload\\"));
    Click("DenyCreateChk");
    Click("SaveTaskBtn");
    c = session_.WaitFor(
        [](const Controls& s) { return RowOf(s, 1).size() == 6 && RowOf(s, 1)[4] == "写 删 创建"; },
        10);
    EXPECT_EQ(RowOf(c, 1).at(4), "写 删 创建");
    // The first group of letters is what the task denies, now with C for create, and the second is
    // what the exception allows, still only W. An edit in the window must not disturb the
    // exception.
    EXPECT_EQ(session_.machine().Shell(std::string(KYTTOOL_PATH) + " task list " + config).output,
              "1 on dir -WD-C- -W---- D:\\ | D:\\upload\\\n");
}

// The verdicts (piece 2) of every row the log list shows.
std::vector<std::string> VerdictsListed(const Controls& c) {
    // Rows are numbered from 1 and the first empty one ends the list.
    std::vector<std::string> verdicts;
    for (int n = 1; !RowOf(c, "LogList", n).empty(); ++n) {
        verdicts.push_back(RowOf(c, "LogList", n).at(1));
    }
    return verdicts;
}

// An empty list does not pass. std::all_of is true for an empty range, so without this test a wait
// could end while the list was empty for a moment.
bool AllAre(const std::vector<std::string>& verdicts, const std::string& verdict) {
    return !verdicts.empty() && std::all_of(verdicts.begin(), verdicts.end(),
                                            [&](const std::string& v) { return v == verdict; });
}

// The editor's "仅记录，不拦截" box sets a task to audit mode: the list says 仅记录, the
// write it refused goes through and is logged 未拦截, the log page filters by verdict and
// the check page says what the driver will do.
TEST_F(ConsoleAdmin, AnAuditTaskIsSetInTheEditorListedCheckedAndFilteredInTheLog) {
    StartWith(SiteTask("W", "", ""));
    ASSERT_TRUE(session_.machine().WaitForRulesInForce());  // refused and logged 拦截

    Controls c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    EXPECT_THAT(RowOf(c, 1), ElementsAre("1", "目录", "D:\\", "启用", "写", "无"));
    ASSERT_EQ(session_.Ui("select", {"TaskList", "1"}).status, 0);
    Click("EditTaskBtn");
    c = session_.WaitFor([](const Controls& s) { return Shown(s, "AuditChk"); }, 5);
    EXPECT_EQ(TextOf(c, "AuditChk"), "仅记录，不拦截");
    Click("AuditChk");
    Click("SaveTaskBtn");
    c = session_.WaitFor(
        [](const Controls& s) { return RowOf(s, 1).size() == 6 && RowOf(s, 1)[3] == "仅记录"; },
        10);
    EXPECT_THAT(RowOf(c, 1), ElementsAre("1", "目录", "D:\\", "仅记录", "写", "无"));
    // Enabled stays 1: audit mode is an element of its own beside it, not another value of the
    // same one.
    EXPECT_THAT(StoredDocument(), HasSubstr("<Enabled>1</Enabled><Audit>1</Audit><NoRead>"));
    // The write that ends this poll goes through under the audit task and gives the log its 未拦截
    // line.
    EXPECT_GE(SecondsUntilWritable(true, 20), 0) << "the task in audit mode still refuses";

    Click("TabCheck");
    Type("CheckPathEd", "D:\\index.html");
    Click("CheckWriteOpt");
    Click("CheckBtn");
    c = session_.WaitFor([](const Controls& s) { return !TextOf(s, "CheckAnswerLab").empty(); }, 5);
    EXPECT_EQ(TextOf(c, "CheckAnswerLab"), "不会被拦截，但会被记录（未拦截）");
    EXPECT_THAT(TextOf(c, "CheckTaskLab"), HasSubstr("第 1 个任务"));

    // The day's log holds both verdicts; each filter keeps its own.
    Click("TabLogs");
    // The wait is for both verdicts, so the list kept in `all` gives each filter below something
    // to keep and something to leave out.
    c = session_.WaitFor(
        [](const Controls& s) {
            const std::vector<std::string> v = VerdictsListed(s);
            return std::count(v.begin(), v.end(), "未拦截") > 0 &&
                   std::count(v.begin(), v.end(), "拦截") > 0;
        },
        15);
    const std::vector<std::string> all = VerdictsListed(c);
    EXPECT_EQ(all.front(), "未拦截") << "newest first";
    Click("VerdictRecordedOpt");
    c = session_.WaitFor([](const Controls& s) { return AllAre(VerdictsListed(s), "未拦截"); }, 5);
    EXPECT_TRUE(AllAre(VerdictsListed(c), "未拦截"));
    EXPECT_EQ(RowOf(c, "LogList", 1).at(5), "D:\\index.html\\");
    Click("VerdictRefusedOpt");
    c = session_.WaitFor([](const Controls& s) { return AllAre(VerdictsListed(s), "拦截"); }, 5);
    EXPECT_TRUE(AllAre(VerdictsListed(c), "拦截"));
    Click("VerdictAllOpt");
    // At least as many rows as before are asked for, not the same number, so a line logged in the
    // meantime does no harm.
    c = session_.WaitFor([&](const Controls& s) { return VerdictsListed(s).size() >= all.size(); },
                         5);
    EXPECT_GE(VerdictsListed(c).size(), all.size());
}

// config.db of an older writer: the exception D:\upload without its closing "\" also lets
// an ordinary account create D:\upload.php beside the folder. The list and the check page
// mark it, the editor says so, and once the task is saved the namesake is refused.
TEST_F(ConsoleAdmin, AnOlderExceptionIsMarkedAndClosedWhenTheTaskIsSaved) {
    namespace fs = std::filesystem;
    // An ordinary account may reach the site and write wherever the rules let it.
    fs::permissions(session_.machine().machine().folder(), fs::perms::others_exec,
                    fs::perm_options::add);
    // Both folders are open to everyone, so a create that fails later was refused by the rules and
    // not by file permissions.
    for (const char* folder : {"", "/upload"})
        fs::permissions(session_.machine().site() + folder, fs::perms::all);
    StartWith(SiteTask("WDC", "D:\\upload", "RWC"));
    // Runs the write as nobody, without root's rights or groups. The shell's redirection creates
    // the file when it is not there, so a new name tests creation.
    const auto create = [this](const std::string& name) {
        return session_.machine()
                   .Shell(
                       "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c \"echo x > " +
                       session_.machine().site() + "/" + name + "\"")
                   .status == 0;
    };
    EXPECT_TRUE(create("upload.php")) << "the hole this test shows has gone";
    Controls c = session_.WaitFor([](const Controls& s) { return !RowOf(s, 1).empty(); }, 10);
    // The last piece counts one exception in all and, in brackets, one that covers namesakes.
    EXPECT_THAT(RowOf(c, 1),
                ElementsAre("1", "目录", "D:\\", "启用", "写 删 创建", "1 处（1 处覆盖同名）"));

    Click("TabCheck");
    // Another namesake, and one that does not exist, so the question is about creating it.
    Type("CheckPathEd", "D:\\upload2.php");
    Click("CheckCreateOpt");
    Click("CheckBtn");
    c = session_.WaitFor([](const Controls& s) { return Shows(s, "CheckAnswerLab", "允许"); }, 5);
    EXPECT_THAT(TextOf(c, "CheckExceptLab"), HasSubstr("D:\\upload，没有结尾的“\\”"));

    Click("TabTasks");
    ASSERT_EQ(session_.Ui("select", {"TaskList", "1"}).status, 0);
    Click("EditTaskBtn");
    c = session_.WaitFor([](const Controls& s) { return Shown(s, "PathEd"); }, 5);
    EXPECT_THAT(TextOf(c, "EditorMsgLab"), HasSubstr("保存时将补上"));
    // Nothing was edited: saving the open task is enough to close its exception.
    Click("SaveTaskBtn");
    c = session_.WaitFor(
        [](const Controls& s) { return RowOf(s, 1).size() == 6 && RowOf(s, 1)[5] == "1 处"; }, 10);
    EXPECT_EQ(RowOf(c, 1).at(5), "1 处");
    EXPECT_THAT(StoredDocument(), HasSubstr("<SubPath>D:\\upload\\</SubPath>"));
    // A new name each time: a second write of the same file would be refused as Modify.
    int tries = 0;
    const auto start = std::chrono::steady_clock::now();
    // Tries upload-1.php, upload-2.php and so on until one is refused or 20 s have passed. The
    // number goes up inside the call, so each pass has a name of its own.
    while (create("upload-" + std::to_string(++tries) + ".php") &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    }
    // The loop also ends when its time runs out, without failing; this check with one more new
    // name tells the two endings apart.
    EXPECT_FALSE(create("uploads.php")) << "the namesake is still allowed";
    // The folder itself must still take new files, so the save narrowed the exception and did not
    // remove it.
    EXPECT_TRUE(create("upload/inside.txt"));
}

}  // namespace
}  // namespace kyt::console::testing
