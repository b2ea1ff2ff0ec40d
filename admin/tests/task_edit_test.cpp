// Task edits on a document: the stored form, the 64-task limit, nothing changed on error.
#include "admin/task_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "admin/task_places.h"
#include "common/config/config_writer.h"

namespace kyt::admin {
namespace {

// The six flags stand for read, write, delete, execute, create and rename, in that order. Read and
// execute stay allowed, so a draft raises no warning about stopping the machine unless a test sets
// them.
TaskDraft Draft(std::string path, bool enabled = true) {
    TaskDraft d;
    d.path = std::move(path);
    d.enabled = enabled;
    d.deny = {false, true, true, false, true, true};
    return d;
}

// Fills indexes 0 to count - 1 with C:\site0, C:\site1 and so on, all enabled. The check is EXPECT
// because the ASSERT macros need a function that returns void.
ConfigDocument WithEnabled(size_t count) {
    ConfigDocument doc{InstallerSettings(), {}};
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(AddTask(doc, Draft("C:\\site" + std::to_string(i))).error, EditError::None);
    return doc;
}

// The tests compare this text before and after a refused edit, so a change in any written setting
// or task shows.
std::string Text(const ConfigDocument& doc) {
    return BuildConfigDocument(doc);
}

TEST(TaskEditTest, TaskIsWrittenNormalisedInTheFileOrder) {
    ConfigDocument doc{InstallerSettings(), {}};
    TaskDraft d = Draft("c:/web/./site/");
    ASSERT_EQ(AddTask(doc, d).error, EditError::None);
    EXPECT_EQ(BuildTaskText(doc.tasks[0]),
              "<File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
              "<NoDelete>1</NoDelete><NoExe>0</NoExe><NoCreate>1</NoCreate><NoRaname>1</NoRaname>"
              "<MainPath>C:\\web\\site\\</MainPath>");
    d.exceptions = {"C:\\web\\site\\upload", "c:\\web\\site\\网站"};
    d.allow = {false, true, false, false, true, false};
    d.wholeFile = true;
    ASSERT_EQ(ReplaceTask(doc, 0, d).error, EditError::None);
    const std::string text = BuildTaskText(doc.tasks[0]);
    EXPECT_NE(text.find("<File>1</File>"), std::string::npos);
    EXPECT_NE(text.find("</MainPath><SubPath>C:\\web\\site\\upload|C:\\web\\site\\\xCD\xF8\xD5\xBE"
                        "</SubPath><SubYesRead>0</SubYesRead><SubYesWrite>1</SubYesWrite>"),
              std::string::npos)
        << text;
    const TaskDraft back = DraftOf(doc.tasks[0]);
    EXPECT_EQ(back.path, "C:\\web\\site");
    EXPECT_EQ(back.exceptions[1], "C:\\web\\site\\网站");
    EXPECT_EQ(back.allow, d.allow);
    EXPECT_EQ(back.deny, d.deny);
    EXPECT_TRUE(back.wholeFile && back.enabled);
}

// Audit is stored after Enabled as "1" and left out when off, so a task edited back to
// enforcing is stored as it was before.
TEST(TaskEditTest, AuditIsStoredOnlyWhileOn) {
    ConfigDocument doc{InstallerSettings(), {}};
    TaskDraft d = Draft("C:\\web");
    ASSERT_EQ(AddTask(doc, d).error, EditError::None);
    const std::string enforcing = BuildTaskText(doc.tasks[0]);
    d.audit = true;
    ASSERT_EQ(ReplaceTask(doc, 0, d).error, EditError::None);
    const std::string audited = BuildTaskText(doc.tasks[0]);
    EXPECT_EQ(audited.find("<Enabled>1</Enabled><Audit>1</Audit><NoRead>"), 14u) << audited;
    EXPECT_TRUE(DraftOf(doc.tasks[0]).audit);
    // A disabled task keeps its mode; enabling it again does not change it.
    ASSERT_EQ(SetTaskEnabled(doc, 0, false).error, EditError::None);
    ASSERT_EQ(SetTaskEnabled(doc, 0, true).error, EditError::None);
    EXPECT_EQ(BuildTaskText(doc.tasks[0]), audited);
    d.audit = false;
    ASSERT_EQ(ReplaceTask(doc, 0, d).error, EditError::None);
    EXPECT_EQ(BuildTaskText(doc.tasks[0]), enforcing);
    EXPECT_FALSE(DraftOf(doc.tasks[0]).audit);
}

// A folder and its exception places end in "\", or they would also cover every name that
// begins the same way; a file task's texts name its one file and stay as they are.
TEST(TaskEditTest, FolderPlacesAreStoredWithTheirClosingSeparator) {
    const struct {
        const char* path;
        bool file;
        std::vector<std::string> exceptions;
        const char* mainPath;
        const char* subPath;
    } cases[] = {
        {"D:\\wwwroot",
         false,
         {"D:\\wwwroot\\upload", "d:/wwwroot/cache/"},
         "D:\\wwwroot\\",
         "D:\\wwwroot\\upload\\|D:\\wwwroot\\cache\\"},
        {"D:\\wwwroot\\", false, {}, "D:\\wwwroot\\", ""},
        {"d:", false, {"D:\\"}, "D:\\", "D:\\"},
        // 嘰 is 87 5C: its second byte is no separator, so the "\" still comes.
        {"D:\\嘰", false, {"D:\\嘰\\嘰"}, "D:\\\x87\x5C\\", "D:\\\x87\x5C\\\x87\x5C\\"},
        {"D:\\web\\index.html",
         true,
         {"D:\\web\\index.html"},
         "D:\\web\\index.html",
         "D:\\web\\index.html"},
    };
    for (const auto& c : cases) {
        TaskDraft d = Draft(c.path);
        d.wholeFile = c.file;
        d.exceptions = c.exceptions;
        ConfigTask task;
        ASSERT_EQ(BuildTask(d, task).error, EditError::None) << c.path;
        EXPECT_EQ(task[TaskElement::MainPath], c.mainPath);
        EXPECT_EQ(task[TaskElement::SubPath], c.subPath);
        EXPECT_FALSE(NamesakesOf(task).Any()) << c.path;
        // Saved again, a task keeps its texts.
        ConfigTask again;
        ASSERT_EQ(BuildTask(DraftOf(task), again).error, EditError::None);
        EXPECT_EQ(BuildTaskText(again), BuildTaskText(task));
    }
}

// Texts read from an older file: a folder task's path and drive-letter places without the
// closing "\" cover namesakes; name texts (found anywhere) and a file task's are left.
TEST(TaskEditTest, StoredTextsWithoutTheirSeparatorCoverNamesakes) {
    ConfigTask task;
    task[TaskElement::File] = "0";
    task[TaskElement::MainPath] = "D:\\wwwroot";
    task[TaskElement::SubPath] = "D:\\wwwroot\\upload||upload|\\cache|D:\\ok\\|D:\\\x87\x5C";
    Namesakes found = NamesakesOf(task);
    EXPECT_TRUE(found.path);
    EXPECT_EQ(found.exceptions, (std::vector<size_t>{0, 4}));  // 嘰 ends in 5C, not in "\"
    task[TaskElement::MainPath] = "D:\\\x87\x5C";
    EXPECT_TRUE(NamesakesOf(task).path);
    task[TaskElement::MainPath] = "D:\\\x87\x5C\\";
    EXPECT_FALSE(NamesakesOf(task).path);
    task[TaskElement::File] = "1";
    EXPECT_FALSE(NamesakesOf(task).Any());
    // Saved again in the editor, the task has its places closed.
    task[TaskElement::File] = "0";
    task[TaskElement::MainPath] = "D:\\wwwroot";
    task[TaskElement::SubPath] = "D:\\wwwroot\\upload";
    ConfigTask saved;
    ASSERT_EQ(BuildTask(DraftOf(task), saved).error, EditError::None);
    EXPECT_EQ(saved[TaskElement::MainPath], "D:\\wwwroot\\");
    EXPECT_EQ(saved[TaskElement::SubPath], "D:\\wwwroot\\upload\\");
}

TEST(TaskEditTest, SixtyFifthEnabledTaskIsRefusedAndNothingChanges) {
    // Exactly at the limit, so the next enabled task is the 65th.
    ConfigDocument doc = WithEnabled(64);
    const std::string before = Text(doc);
    const EditResult refused = AddTask(doc, Draft("C:\\one-more"));
    EXPECT_EQ(refused.error, EditError::TooManyTasks);
    EXPECT_NE(refused.detail.find("64"), std::string::npos);
    EXPECT_EQ(Text(doc), before);

    // Only enabled tasks count towards the limit, so this one is accepted as the 65th entry, at
    // index 64.
    ASSERT_EQ(AddTask(doc, Draft("C:\\off", false)).error, EditError::None);  // disabled: fine
    const std::string withOff = Text(doc);
    // Enabling an existing task, by the switch or by a replacement, must meet the same limit as
    // adding one.
    EXPECT_EQ(SetTaskEnabled(doc, 64, true).error, EditError::TooManyTasks);
    TaskDraft on = Draft("C:\\off");
    EXPECT_EQ(ReplaceTask(doc, 64, on).error, EditError::TooManyTasks);
    EXPECT_EQ(Text(doc), withOff);
    // An enabled task replaced by an enabled one keeps the count.
    EXPECT_EQ(ReplaceTask(doc, 3, Draft("C:\\other")).error, EditError::None);
    // Switching one off leaves 63 enabled, which makes room for index 64 and brings the count back
    // to 64.
    ASSERT_EQ(SetTaskEnabled(doc, 0, false).error, EditError::None);
    EXPECT_EQ(SetTaskEnabled(doc, 64, true).error, EditError::None);
    EXPECT_EQ(EnabledTaskCount(doc), 64u);
}

TEST(TaskEditTest, BadInputChangesNothing) {
    ConfigDocument doc = WithEnabled(2);
    const std::string before = Text(doc);
    TaskDraft badException = Draft("C:\\web");
    badException.exceptions = {"C:\\web\\ok", "upload"};
    // 弢 is 8F 7C in code page 936: its "|" would cut the exception list.
    TaskDraft barByte = Draft("C:\\web");
    barByte.exceptions = {"C:\\web\\弢"};
    TaskDraft tooMany = Draft("C:\\web");
    tooMany.exceptions.assign(65, "C:\\web\\x");
    const struct {
        EditResult result;
        EditError want;
    } cases[] = {
        {AddTask(doc, Draft("web")), EditError::BadPath},
        {AddTask(doc, Draft("C:\\a|b")), EditError::BadPath},
        {AddTask(doc, Draft("C:\\" + std::string(1100, 'a'))), EditError::BadPath},
        {AddTask(doc, Draft("C:\\\xF0\x9F\x98\x80")), EditError::BadPath},  // not in 936
        {AddTask(doc, badException), EditError::BadException},
        {AddTask(doc, barByte), EditError::BadException},
        {ReplaceTask(doc, 0, tooMany), EditError::TooManyExceptions},
        {ReplaceTask(doc, 2, Draft("C:\\web")), EditError::NoSuchTask},
        {RemoveTask(doc, 2), EditError::NoSuchTask},
        {SetTaskEnabled(doc, 7, false), EditError::NoSuchTask},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.error, c.want) << c.result.detail;
        EXPECT_FALSE(c.result.detail.empty());
    }
    EXPECT_EQ(Text(doc), before);
    ASSERT_EQ(RemoveTask(doc, 0).error, EditError::None);
    ASSERT_EQ(doc.tasks.size(), 1u);
    EXPECT_EQ(DraftOf(doc.tasks[0]).path, "C:\\site1\\");
}

TEST(TaskEditTest, WarnsBeforeATaskThatStopsTheMachine) {
    const std::string product = "C:\\Program Files (x86)\\Kyt软件\\KytGuard";
    const struct {
        const char* path;
        bool read;
        bool exec;
        bool exceptions;
        std::string folder;
        std::vector<TaskWarning> want;
    } cases[] = {
        {"D:\\", true, false, false, "KytGuard", {TaskWarning::WholeVolume}},
        {"c:\\windows\\system32", false, true, false, "KytGuard", {TaskWarning::WindowsFolder}},
        {"C:\\Program Files\\KytGuard\\Log",
         true,
         false,
         false,
         "KytGuard",
         {TaskWarning::ProductFolder}},
        {"c:\\program files (x86)\\kyt软件\\kytguard\\Log",
         true,
         false,
         false,
         product,
         {TaskWarning::ProductFolder}},
        {"C:\\Program Files (x86)", false, true, false, product, {TaskWarning::ProductFolder}},
        {"C:\\Program Files (x86)\\KytGuard2", true, false, false, product, {}},
        {"C:\\Program Files\\KytGuard", true, false, false, product, {}},
        {"C:\\web", true, false, true, "KytGuard", {TaskWarning::ExceptionsIgnored}},
        {"C:\\", false, false, false, "KytGuard", {}},  // write-type denials: the machine runs
        {"C:\\web", false, true, true, "KytGuard", {}},
    };
    for (const auto& c : cases) {
        TaskDraft d = Draft(c.path);
        d.deny[0] = c.read;
        d.deny[3] = c.exec;
        if (c.exceptions)
            d.exceptions = {"C:\\web\\up"};
        EXPECT_EQ(StopsTheMachine(d, c.folder), c.want) << c.path;
        // In audit mode nothing is refused, so nothing stops; ignored exceptions stay so.
        d.audit = true;
        std::vector<TaskWarning> audited;
        if (c.read && c.exceptions)
            audited.push_back(TaskWarning::ExceptionsIgnored);
        EXPECT_EQ(StopsTheMachine(d, c.folder), audited) << c.path << " in audit mode";
    }
}

}  // namespace
}  // namespace kyt::admin
