// Runs the real kyttool binary on config.db files: task, settings, check and log.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/config/config_reader.h"
#include "common/config/protection_config.h"
#include "common/config/stored_form.h"
#include "service/rule_set_image.h"
#include "tools/kyttool/tests/task_fixture.h"
#include "tools/kyttool/tests/tool_runner.h"

namespace fs = std::filesystem;

namespace {

using kyt::kyttool::testing::kEmpty;
using kyt::kyttool::testing::ReadAll;
using kyt::kyttool::testing::TaskToolTest;
using kyt::kyttool::testing::ToolRun;
using kyt::kyttool::testing::WriteAll;

TEST_F(TaskToolTest, AddedTaskIsWrittenInElementOrderAndReadByTheService) {
    // The path becomes C:\web\site\: the drive letter is raised, slashes are turned, "." is
    // dropped and "old/.." cancels out. The first exception gains its closing \, while the second
    // already has one and gets no other.
    Ok({"task", "add", "c:/web/./old/../site/", "--deny", "write,delete,exec", "--except",
        "C:\\web\\site\\upload", "--except", "c:\\web\\site\\cache\\", "--allow", "write,create"},
       2);
    // Without --deny a new task denies write, delete, create and rename. With --file the path gets
    // no closing \.
    Ok({"task", "add", "D:\\web\\index.html", "--file", "--disabled"}, 2);
    // kEmpty ends in </Tasks>, 8 characters, which are cut off so that the tasks can stand before
    // it. The element names, NoRaname among them, are compared letter by letter because
    // ReadProtection has to find them again. Each task ends in <#@#>, and its exceptions are
    // joined with "|".
    EXPECT_EQ(Plaintext(),
              kEmpty.substr(0, kEmpty.size() - 8) +
                  "<File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
                  "<NoDelete>1</NoDelete><NoExe>1</NoExe><NoCreate>0</NoCreate>"
                  "<NoRaname>0</NoRaname><MainPath>C:\\web\\site\\</MainPath>"
                  "<SubPath>C:\\web\\site\\upload\\|C:\\web\\site\\cache\\</SubPath>"
                  "<SubYesRead>0</SubYesRead><SubYesWrite>1</SubYesWrite>"
                  "<SubYesDelete>0</SubYesDelete><SubYesExe>0</SubYesExe>"
                  "<SubYesCreate>1</SubYesCreate><SubYesRaname>0</SubYesRaname><#@#>"
                  "<File>1</File><Enabled>0</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
                  "<NoDelete>1</NoDelete><NoExe>0</NoExe><NoCreate>1</NoCreate>"
                  "<NoRaname>1</NoRaname><MainPath>D:\\web\\index.html</MainPath><#@#></Tasks>");

    kyt::ProtectionConfig read;
    ASSERT_EQ(kyt::ReadProtection(Plaintext(), {}, read), kyt::ProtectionRead::Ok);
    ASSERT_EQ(read.tasks.size(), 1u);  // the disabled one is left out
    EXPECT_EQ(read.tasks[0].mainPath, "C:\\web\\site\\");
    EXPECT_EQ(read.tasks[0].exceptions,
              (std::vector<std::string>{"C:\\web\\site\\upload\\", "C:\\web\\site\\cache\\"}));
    // Only C: is given a volume. That is enough, because the task on D: is disabled and yields no
    // rule.
    const auto image =
        kyt::BuildRuleSetImage(ReadAll(config_), {{"\\Device\\HarddiskVolume2", "C:"}});
    ASSERT_NE(image, nullptr);
    // One rule for one enabled task. Its path is in device form, with C: replaced by the volume
    // given above, and the stored length says where it ends.
    EXPECT_EQ(image->ruleCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->rules[0].path),
                          static_cast<size_t>(image->rules[0].pathLength)),
              "\\Device\\HarddiskVolume2\\web\\site\\");

    const ToolRun show = Ok({"show"}, 1);
    // Denied and then allowed operations in the order R W D X C N: write, delete, exec give
    // -WDX--, and write, create give -W--C-.
    EXPECT_NE(show.out.find("-WDX--  -W--C-   C:\\web\\site\\"), std::string::npos) << show.out;
    const ToolRun list = Ok({"task", "list"}, 2);
    // The first number is the task's position, which edit, enable, disable and remove take. A task
    // without exceptions has no "|" part and an allowance mask of dashes only.
    EXPECT_EQ(list.out,
              "1 on dir -WDX-- -W--C- C:\\web\\site\\ | C:\\web\\site\\upload\\ | "
              "C:\\web\\site\\cache\\\n"
              "2 off file -WD-CN ------ D:\\web\\index.html\n");
}

// A file written by an older writer: the folder task and its exception place without
// their closing "\". The list keeps its format and notes them on stderr; check names the
// namesake that decided; task edit saves the task with the "\" (and changes what it is
// told); a name text from an older version (found anywhere) is neither noted nor kept by
// an edit that does not replace the exceptions.
TEST_F(TaskToolTest, OlderTextsWithoutTheirSeparatorAreNotedAndClosedByAnEdit) {
    // Elements left out here, such as NoRead and NoDelete, count as off, as the masks of the list
    // show.
    WriteTasks(
        "<File>0</File><Enabled>1</Enabled><NoWrite>1</NoWrite><NoCreate>1</NoCreate>"
        "<MainPath>D:\\wwwroot</MainPath><SubPath>D:\\wwwroot\\upload</SubPath>"
        "<SubYesCreate>1</SubYesCreate><#@#><File>1</File><Enabled>1</Enabled>"
        "<NoWrite>1</NoWrite><MainPath>D:\\a.html</MainPath><SubPath>upload</SubPath>"
        "<#@#>");
    const ToolRun list = Ok({"task", "list"}, 2);
    EXPECT_EQ(list.out,
              "1 on dir -W--C- ----C- D:\\wwwroot | D:\\wwwroot\\upload\n"
              "2 on file -W---- ------ D:\\a.html | upload\n");
    EXPECT_NE(list.err.find("task 1's path D:\\wwwroot has no closing \\ and so also covers "
                            "every name that begins the same way (D:\\wwwroot2\\, "
                            "D:\\wwwroot.old); 'kyttool task edit " +
                            config_ + " 1' saves it with the \\\n"),
              std::string::npos)
        << list.err;
    EXPECT_NE(list.err.find("task 1's exception D:\\wwwroot\\upload has no closing"),
              std::string::npos);
    // A file's path needs no closing \, so task 2 gives no cause for a note at all.
    EXPECT_EQ(list.err.find("task 2"), std::string::npos) << list.err;

    const ToolRun hole = Tool({"check", config_, "create", "D:\\wwwroot\\upload.php"});
    EXPECT_EQ(hole.exitCode, 0);
    EXPECT_EQ(hole.out, "allowed: task 1 D:\\wwwroot, exception D:\\wwwroot\\upload\n");
    EXPECT_NE(hole.err.find("note: exception D:\\wwwroot\\upload has no closing \\"),
              std::string::npos)
        << hole.err;

    // An edit without options changes no setting, yet it saves the path and the exception in their
    // closed form.
    Ok({"task", "edit", "1"}, 2);
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 on dir -W--C- ----C- D:\\wwwroot\\ | D:\\wwwroot\\upload\\\n"
              "2 on file -W---- ------ D:\\a.html | upload\n");
    // The same question again: upload.php does not begin with upload\, so the exception no longer
    // applies and the task itself refuses. With nothing left unclosed, stderr stays empty.
    const ToolRun closed = Tool({"check", config_, "create", "D:\\wwwroot\\upload.php"});
    EXPECT_EQ(closed.exitCode, 3);
    EXPECT_EQ(closed.out, "refused: task 1 D:\\wwwroot\\\n");
    EXPECT_EQ(closed.err, "");

    // --except replaces the old list and with it the name text "upload", which could not be stored
    // again. The exception keeps the form of the file task and gets no closing \.
    Ok({"task", "edit", "2", "--path", "d:/b.html", "--deny", "write,delete", "--except",
        "D:\\b.html", "--allow", "read", "--disabled"},
       2);
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 on dir -W--C- ----C- D:\\wwwroot\\ | D:\\wwwroot\\upload\\\n"
              "2 off file -WD--- R----- D:\\b.html | D:\\b.html\n");
    // As a folder the same path gains its closing \. Removing the exceptions also clears the read
    // allowance, while the denied write and delete stay because --deny was not given.
    Ok({"task", "edit", "2", "--dir", "--no-except", "--enabled"}, 2);
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 on dir -W--C- ----C- D:\\wwwroot\\ | D:\\wwwroot\\upload\\\n"
              "2 on dir -WD--- ------ D:\\b.html\\\n");
}

TEST_F(TaskToolTest, RefusedEditsLeaveTheFileUnchanged) {
    // One task only, so 1 is the one valid number. Its exception is a bare name, which makes even
    // an edit without options fail.
    WriteTasks(
        "<File>0</File><Enabled>1</Enabled><NoWrite>1</NoWrite>"
        "<MainPath>D:\\old</MainPath><SubPath>upload</SubPath><#@#>");
    const std::string before = ReadAll(config_);
    // Among these are a missing and a too large task number, --allow without exceptions, two
    // options that contradict each other, a relative path and an unknown operation. In code page
    // 936 the character 弢 is the bytes 8F 7C, and 7C is also "|", the separator of the exception
    // list. The two add cases use options that only edit knows.
    const std::vector<std::vector<std::string>> cases = {
        {"task", "edit", config_},
        {"task", "edit", config_, "2"},
        {"task", "edit", config_, "1"},  // the name text "upload" is no place to store
        {"task", "edit", config_, "1", "--no-except", "--allow", "write"},
        {"task", "edit", config_, "1", "--except", "D:\\old\\up", "--no-except"},
        {"task", "edit", config_, "1", "--path", "old"},
        {"task", "edit", config_, "1", "--except", "D:\\old\\弢"},
        {"task", "edit", config_, "1", "--deny", "chmod", "--no-except"},
        {"task", "add", config_, "D:\\x", "--path", "D:\\y"},
        {"task", "add", config_, "D:\\x", "--no-except"},
    };
    for (const auto& args : cases) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 2) << args.size() << " " << args.back() << run.err;
        EXPECT_NE(run.err.find("usage: kyttool task"), std::string::npos) << run.err;
        // The stored bytes are compared, not the parsed tasks, so even a rewrite with the same
        // meaning would fail.
        EXPECT_EQ(ReadAll(config_), before) << args.back();
    }
}

TEST_F(TaskToolTest, RemoveEnableDisableChangeOnlyTheirTask) {
    for (const char* path : {"C:\\a", "C:\\b", "C:\\c"})
        Ok({"task", "add", path}, 2);
    Ok({"task", "disable", "1"}, 2);
    // Numbers are positions: once C:\b is gone, C:\c moves up from 3 to 2, and 1 still means C:\a.
    Ok({"task", "remove", "2"}, 2);
    // The denied operations are the defaults of add and must survive the disabling and the removal
    // of a neighbour.
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 off dir -WD-CN ------ C:\\a\\\n2 on dir -WD-CN ------ C:\\c\\\n");
    // Enabling restores the task as it was before it was disabled, with the same place and mask.
    Ok({"task", "enable", "1"}, 2);
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 on dir -WD-CN ------ C:\\a\\\n2 on dir -WD-CN ------ C:\\c\\\n");
}

TEST_F(TaskToolTest, RefusedInputLeavesTheFileUnchanged) {
    // With one task in the file, the numbers 0 and 2 below lie just outside the valid range on
    // either side.
    Ok({"task", "add", "C:\\web"}, 2);
    const std::string before = ReadAll(config_);
    // The characters "<", ">" and "|" would break the stored form, which uses them for its
    // elements and for the list of exceptions. C:\..\x climbs above the root of the drive. In
    // "AutoLog=1 Version=4" the first setting is valid, but it must not be written when the second
    // is refused.
    const std::vector<std::vector<std::string>> cases = {
        {"task"},
        {"task", "move", config_},
        {"task", "list"},
        {"task", "add", config_},
        {"task", "add", config_, "web\\site"},
        {"task", "add", config_, "\\\\server\\share"},
        {"task", "add", config_, "C:\\..\\x"},
        {"task", "add", config_, "C:\\a<b>"},
        {"task", "add", config_, "C:\\a|b"},
        {"task", "add", config_, "C:\\web", "--deny", "write,chmod"},
        {"task", "add", config_, "C:\\web", "--deny", ""},
        {"task", "add", config_, "C:\\web", "--allow", "write"},
        {"task", "add", config_, "C:\\web", "--except"},
        {"task", "add", config_, "C:\\web", "--except", "upload"},
        {"task", "add", config_, "C:\\web", "--bogus"},
        {"task", "remove", config_, "0"},
        {"task", "remove", config_, "2"},
        {"task", "enable", config_, "x"},
        {"task", "disable", config_},
        {"settings"},
        {"settings", config_, "System=2"},
        {"settings", config_, "AutoLog=1", "Version=4"},
        {"settings", config_, "SysPass=1"},
        {"settings", config_, "--all", "JsonLog=1"},
        {"settings", config_, "JsonLog=true"},
    };
    for (const auto& args : cases) {
        // Puts the whole command into the failure message, since many cases share their last word.
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 2) << line << run.err;
        EXPECT_NE(run.err.find("usage: kyttool"), std::string::npos) << line << run.err;
        EXPECT_EQ(ReadAll(config_), before) << line;
    }
    // A refused change leaves no new file beside the config either.
    EXPECT_FALSE(fs::exists(config_ + ".kyttool-new"));
}

TEST_F(TaskToolTest, SixtyFifthEnabledTaskIsRefusedButADisabledOneIsKept) {
    // Written at once: kyttool takes one change a second (the service's resolution).
    std::string tasks;
    // Fills the file to the limit exactly: C:\site0 to C:\site63, all enabled.
    for (int i = 0; i < 64; ++i)
        tasks += "<File>0</File><Enabled>1</Enabled><NoWrite>1</NoWrite><MainPath>C:\\site" +
                 std::to_string(i) + "</MainPath><#@#>";
    WriteTasks(tasks);
    const std::string full = ReadAll(config_);
    // A task is enabled unless --disabled is given, so this would be the 65th enabled one.
    const ToolRun refused = Tool({"task", "add", config_, "C:\\one-more"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("at most 64 enabled tasks"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(config_), full);

    // The limit counts enabled tasks only, so this one is stored, at position 65.
    Ok({"task", "add", "C:\\spare", "--disabled"}, 2);
    // Enabling is held to the same limit as adding: 64 are on already.
    EXPECT_EQ(Tool({"task", "enable", config_, "65"}).exitCode, 2);
    // With task 1 off, 63 are enabled, so task 65 can be switched on as the 64th.
    Ok({"task", "disable", "1"}, 2);
    Ok({"task", "enable", "65"}, 2);
}

TEST_F(TaskToolTest, WarnsBeforeATaskThatWouldStopTheMachine) {
    struct Case {
        std::vector<std::string> args;
        bool warned;
    };
    // Denying read or exec on a whole drive warns, and denying write on it does not. "d:" stands
    // for the root of its drive. Only the last name of the config's folder is handed to the check,
    // so a folder of that name on E: warns too, whatever its case. The last two cases show that
    // C:\web draws a warning only with an exception.
    const Case cases[] = {
        {{"C:\\", "--deny", "read"}, true},
        {{"d:", "--deny", "exec"}, true},
        {{"C:\\Windows\\System32", "--deny", "exec"}, true},
        {{"E:\\Apps\\kytguard", "--deny", "read"}, true},  // the folder of config.db
        {{"C:\\", "--deny", "write"}, false},
        {{"C:\\web", "--deny", "read,exec"}, false},
        {{"C:\\web", "--deny", "read", "--except", "C:\\web\\up"}, true},  // ignored exceptions
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"task", "add", config_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Tool(args);
        // A warning does not stop the command: it still succeeds.
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << run.err;
        // Compares "a warning was printed" with what the case expects, so a needless warning fails
        // as well as a missing one.
        EXPECT_EQ(run.err.find("warning:") != std::string::npos, c.warned) << c.args[0] << run.err;
    }
    // All seven tasks were stored, those warned about included.
    EXPECT_EQ(kyt::ParseConfigDocument(Plaintext()).tasks.size(), 7u);
}

TEST_F(TaskToolTest, EachChangeIsStampedInASecondOfItsOwn) {
    // The service tells files apart by their modification second only, so quick edits in
    // a script must each land in a second of their own to be read.
    const auto stamp = [this] {
        // Cut to whole seconds, because the file system's finer times would differ even between
        // two changes in the same second.
        return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(config_));
    };
    auto last = stamp();
    // Settings and tasks are mixed, so both kinds of change have to keep to the rule.
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"settings", "AutoLog=0"},
          {"settings", "AutoLog=1"},
          {"task", "add", "D:\\web"}}) {
        // The config file follows two words in a task command and one in settings.
        Ok(change, change[0] == "task" ? 2 : 1);
        const auto now = stamp();
        EXPECT_NE(now, last) << change.back();
        // Each change is compared with the one before it, and the first with the file as the
        // fixture left it.
        last = now;
    }
}

TEST_F(TaskToolTest, SettingsPrintAndSetTheFourSwitches) {
    EXPECT_EQ(Ok({"settings"}, 1).out, "System=1\nAutoLog=1\nSysLog=0\nProtSelf=1\n");
    // Two switches in one command. AutoLog and ProtSelf are not named and have to keep their
    // values.
    Ok({"settings", "System=0", "SysLog=1"}, 1);
    EXPECT_EQ(Ok({"settings"}, 1).out, "System=0\nAutoLog=1\nSysLog=1\nProtSelf=1\n");
    // Version is neither printed nor settable, so it is read from the document to show that the
    // rewrite kept it.
    const kyt::ConfigSettings settings = kyt::ParseConfigDocument(Plaintext()).settings;
    EXPECT_EQ(settings[kyt::SettingElement::Version], "3.0.0.0");
}

// The service's own switch: printed only with --all, so the four lines stay as they were.
TEST_F(TaskToolTest, JsonLogIsSetLikeTheOthersAndPrintedWithAll) {
    // The file has no JsonLog element yet, and a missing one is printed as 0.
    EXPECT_EQ(Ok({"settings", "--all"}, 1).out,
              "System=1\nAutoLog=1\nSysLog=0\nProtSelf=1\nJsonLog=0\n");
    // Printing must not add the element.
    EXPECT_EQ(Plaintext().find("JsonLog"), std::string::npos);  // the installer's form
    Ok({"settings", "JsonLog=1"}, 1);
    EXPECT_EQ(Ok({"settings"}, 1).out, "System=1\nAutoLog=1\nSysLog=0\nProtSelf=1\n");
    EXPECT_EQ(Ok({"settings", "--all"}, 1).out,
              "System=1\nAutoLog=1\nSysLog=0\nProtSelf=1\nJsonLog=1\n");
    // Once set, it is written last in Settings, after ProtSelf, so the elements before it keep
    // their order.
    EXPECT_NE(Plaintext().find("<ProtSelf>1</ProtSelf><JsonLog>1</JsonLog></Settings>"),
              std::string::npos)
        << Plaintext();
}

// Each answer is the driver core's: the kernel layer's request for that operation.
TEST_F(TaskToolTest, CheckAnswersAsTheDriverDecides) {
    // Task 1 denies four kinds, and its exception gives back only write and create. Delete and
    // rename therefore stay refused under upload.
    Ok({"task", "add", "C:\\web", "--deny", "write,delete,create,rename", "--except",
        "C:\\web\\upload", "--allow", "write,create"},
       2);
    // Lies inside task 1, which does not deny exec, so a refusal of exec there can come from task
    // 2 only.
    Ok({"task", "add", "C:\\web\\bin", "--deny", "exec"}, 2);
    Ok({"task", "add", "C:\\web\\off", "--deny", "read", "--disabled"}, 2);
    // The exit status is 0 for allowed and 3 for refused, and said is the whole of stdout.
    struct Case {
        const char* op;
        const char* path;
        int exit;
        const char* said;
    };
    // The exception is named whenever it decides, also when it refuses, as with delete under
    // upload. For exec on tool.exe task 2 is named although task 1 covers the file too, because
    // task 2 refuses. C:\web\off\a falls to task 1, as the disabled task 3 has no part in it.
    // C:\webs\a does not begin with C:\web\, so nothing covers it.
    const Case cases[] = {
        {"write", "C:\\web\\index.html", 3, "refused: task 1 C:\\web\\\n"},
        {"write", "c:/web/upload/a.jpg", 0,
         "allowed: task 1 C:\\web\\, exception C:\\web\\upload\\\n"},
        {"delete", "C:\\web\\upload\\a.jpg", 3,
         "refused: task 1 C:\\web\\, exception C:\\web\\upload\\\n"},
        {"read", "C:\\web\\index.html", 0, "allowed: task 1 C:\\web\\\n"},
        {"create", "C:\\web\\new.html", 3, "refused: task 1 C:\\web\\\n"},
        {"create", "C:\\web\\upload.php", 3, "refused: task 1 C:\\web\\\n"},  // a namesake
        {"rename", "C:\\web\\index.html", 3, "refused: task 1 C:\\web\\\n"},
        {"exec", "C:\\web\\bin\\tool.exe", 3, "refused: task 2 C:\\web\\bin\\\n"},
        {"exec", "C:\\web\\index.html", 0, "allowed: task 1 C:\\web\\\n"},
        {"read", "C:\\web\\off\\a", 0, "allowed: task 1 C:\\web\\\n"},  // disabled
        {"write", "C:\\webs\\a", 0, "allowed: no task covers it\n"},    // no namesake
        {"write", "D:\\web\\a", 0, "allowed: no task covers it\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Tool({"check", config_, c.op, c.path});
        EXPECT_EQ(run.exitCode, c.exit) << c.op << " " << c.path << run.err;
        EXPECT_EQ(run.out, c.said) << c.op << " " << c.path;
    }
    // The drives are given volumes other than the built-in ones might be; the answer must still be
    // the refusal of task 1.
    const ToolRun mapped =
        Tool({"check", config_, "write", "C:\\web\\a", "--drive", "C:=\\Device\\HarddiskVolume5",
              "--drive", "D:=\\Device\\HarddiskVolume2"});
    EXPECT_EQ(mapped.exitCode, 3) << mapped.out << mapped.err;
    // System is the main switch: with it off, the write refused at the top of the table is
    // allowed, although the tasks are unchanged.
    Ok({"settings", "System=0"}, 1);
    EXPECT_EQ(Tool({"check", config_, "write", "C:\\web\\index.html"}).exitCode, 0);
}

// --audit sets a task to record what it would refuse; the list shows its denied kinds in
// lower case, task edit --enforce sets it back, and check tells a path only such a task
// would refuse (exit 0, for the operation goes on).
TEST_F(TaskToolTest, AuditTasksAreSetListedAndChecked) {
    Ok({"task", "add", "C:\\web", "--deny", "write,delete"}, 2);
    // The same folder as task 1, once enforced and once in audit mode: write is denied by both,
    // delete by task 1 only, create and exec by task 2 only.
    Ok({"task", "add", "C:\\web", "--deny", "write,create,exec", "--audit"}, 2);
    Ok({"task", "add", "D:\\trial", "--audit", "--disabled"}, 2);
    // Audit stands between Enabled and NoRead.
    EXPECT_NE(Plaintext().find("<File>0</File><Enabled>1</Enabled><Audit>1</Audit><NoRead>0"
                               "</NoRead><NoWrite>1</NoWrite>"),
              std::string::npos)
        << Plaintext();
    // Lower case marks the audit tasks: write, create, exec gives -w-xc-, in mask order and not in
    // the order typed.
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 on dir -WD--- ------ C:\\web\\\n"
              "2 on dir -w-xc- ------ C:\\web\\\n"
              "3 off dir -wd-cn ------ D:\\trial\\\n");
    const ToolRun show = Ok({"show"}, 1);
    // show uses the same lower-case mask, and explains it in words below.
    EXPECT_NE(show.out.find("-w-xc-"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("Denied in lower case: the task is in audit mode"), std::string::npos)
        << show.out;

    // Write is denied by both tasks and the enforcing one decides. Create and exec are denied by
    // the audit task alone, so they are reported as recorded and exit with 0. Read is denied by
    // neither, and the first task covering the path is named.
    const struct {
        const char* op;
        const char* path;
        int exit;
        const char* said;
    } cases[] = {
        {"write", "C:\\web\\index.html", 3, "refused: task 1 C:\\web\\\n"},  // refusal wins
        {"create", "C:\\web\\new.html", 0, "would be recorded, not refused: task 2 C:\\web\\\n"},
        {"exec", "C:\\web\\x.exe", 0, "would be recorded, not refused: task 2 C:\\web\\\n"},
        {"read", "C:\\web\\index.html", 0, "allowed: task 1 C:\\web\\\n"},
        {"write", "D:\\trial\\a", 0, "allowed: no task covers it\n"},  // disabled
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool({"check", config_, c.op, c.path});
        EXPECT_EQ(run.exitCode, c.exit) << c.op << " " << c.path << run.err;
        EXPECT_EQ(run.out, c.said) << c.op << " " << c.path;
    }

    // Only the audit flag changes: the denied kinds of task 2 stay and show in upper case again.
    Ok({"task", "edit", "2", "--enforce"}, 2);
    // Enabling does not touch the audit flag, so task 3 is now active but only records.
    Ok({"task", "enable", "3"}, 2);
    EXPECT_EQ(Ok({"task", "list"}, 2).out,
              "1 on dir -WD--- ------ C:\\web\\\n"
              "2 on dir -W-XC- ------ C:\\web\\\n"
              "3 on dir -wd-cn ------ D:\\trial\\\n");
    // The create that was only recorded before is now refused.
    EXPECT_EQ(Tool({"check", config_, "create", "C:\\web\\new.html"}).exitCode, 3);
    EXPECT_EQ(Tool({"check", config_, "write", "D:\\trial\\a"}).out,
              "would be recorded, not refused: task 3 D:\\trial\\\n");
    // Task 3 still has its Audit element, so the text searched for runs on to NoDelete, which is 0
    // in task 2 and 1 in task 3.
    EXPECT_EQ(Plaintext().find("<Audit>1</Audit><NoRead>0</NoRead><NoWrite>1</NoWrite><NoDelete>0"),
              std::string::npos);  // task 2 lost its Audit element
}

TEST_F(TaskToolTest, CheckRefusesBadInput) {
    // check takes the six operation words, and "modify" is none of them. "web" has no drive, and
    // "C=" lacks the colon a drive needs.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check"},
             {"check", config_, "write"},
             {"check", config_, "modify", "C:\\web"},
             {"check", config_, "write", "web"},
             {"check", config_, "write", "C:\\web", "--drive", "C=\\Device\\X"},
             {"check", config_, "write", "C:\\web", "--frob"}}) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 2) << args.size() << run.err;
        EXPECT_NE(run.err.find("usage: kyttool check"), std::string::npos) << run.err;
    }
    // The command line is correct here, so a config that cannot be read exits with 1 and not with
    // the 2 of wrong usage.
    EXPECT_EQ(Tool({"check", (dir_ / "missing.db").string(), "read", "C:\\a"}).exitCode, 1);
}

TEST_F(TaskToolTest, LogShowsTheDaysLinesAsUtf8) {
    const fs::path log = dir_ / "KytGuard" / "Log";
    // create_directory makes one level only, so this relies on the fixture having made the
    // KytGuard folder.
    fs::create_directory(log);
    // "拒绝" in code page 936; lines end in CR CR LF as the service writes them.
    WriteAll(log / "2026-03-07.log",
             "13:14:15\t\xBE\xDC\xBE\xF8\tC:\\web\\a.html\r\r\n 9:05:00\tb\r\r\n");
    const ToolRun run = Tool({"log", log.string(), "--day", "2026-03-07"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both CRs of each line are gone, while the tabs and the blank before 9:05:00 are kept as they
    // are.
    EXPECT_EQ(run.out, "13:14:15\t拒绝\tC:\\web\\a.html\n 9:05:00\tb\n");
    // A day without a log file is not an error: nothing is printed and the status is 0.
    const ToolRun none = Tool({"log", log.string(), "--day", "2026-03-08"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    // Refused are a missing folder, a date without its leading zeros, a month of 13, and a log
    // file given where its folder is expected.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"log"},
                                               {"log", log.string(), "--day", "2026-3-7"},
                                               {"log", log.string(), "--day", "2026-13-01"},
                                               {"log", (log / "2026-03-07.log").string()}}) {
        const ToolRun bad = Tool(args);
        EXPECT_EQ(bad.exitCode, 2) << args.size();
        EXPECT_NE(bad.err.find("usage: kyttool log"), std::string::npos) << bad.err;
    }
}

}  // namespace
