// The core's verdict for one question, with the deciding task and exception.
#include "admin/check.h"

#include <gtest/gtest.h>

#include <string>

#include "admin/task_edit.h"
#include "common/config/config_writer.h"
#include "common/config/stored_form.h"

namespace kyt::admin {
namespace {

const DeviceDriveMap kDrives = {{"\\Device\\HarddiskVolume2", "C:"}};

// Two tasks on the same folder, the disabled one first. It would refuse reads, so the allowed read
// below shows that it is skipped, and the expected task number 2 shows that it is still counted.
std::string Config() {
    ConfigTask off;
    off[TaskElement::Enabled] = "0";
    off[TaskElement::NoRead] = "1";
    off[TaskElement::MainPath] = "C:\\web";
    ConfigTask web;
    web[TaskElement::Enabled] = "1";
    web[TaskElement::NoWrite] = "1";
    web[TaskElement::MainPath] = "C:\\web\\";
    web[TaskElement::SubPath] = "C:\\web\\up\\|C:\\web\\\xCD\xF8\\";  // 网
    web[TaskElement::SubYesWrite] = "1";
    // Check takes the file's text as stored, so the document is built and then enciphered as a
    // saved one would be.
    return EncipherToText(BuildConfigDocument({InstallerSettings(), {off, web}}));
}

// Task numbers count from 1, and 0 means that no task covers the path. A covering task is named
// even when it does not deny the operation, as in the read case. The last two cases differ only in
// the product folder given.
TEST(CheckTest, NamesTheDecidingTaskAndException) {
    const struct {
        CheckRequest request;
        bool refused;
        size_t task;
        const char* exception;
    } cases[] = {
        {{"c:/web/index.html", CheckOp::Write, "w3wp.exe", ""}, true, 2, ""},
        {{"C:\\web\\up\\a.jpg", CheckOp::Write, "w3wp.exe", ""}, false, 2, "C:\\web\\up\\"},
        {{"C:\\web\\网\\a", CheckOp::Write, "w3wp.exe", ""}, false, 2, "C:\\web\\网\\"},
        {{"C:\\web\\index.html", CheckOp::Read, "w3wp.exe", ""}, false, 2, ""},
        {{"C:\\other\\a", CheckOp::Write, "w3wp.exe", ""}, false, 0, ""},
        // A delete in the product's own folder under self-guard: the driver's own check.
        {{"C:\\KytSoft\\config.db", CheckOp::Delete, "w3wp.exe", "C:\\KytSoft"}, true, 0, ""},
        {{"C:\\KytSoft\\config.db", CheckOp::Delete, "w3wp.exe", ""}, false, 0, ""},
    };
    for (const auto& c : cases) {
        std::string reason;
        const CheckAnswer a = Check(Config(), kDrives, c.request, reason);
        ASSERT_TRUE(a.answered) << reason;
        EXPECT_TRUE(a.rulesSent);
        EXPECT_EQ(a.refused, c.refused) << c.request.path;
        EXPECT_EQ(a.task, c.task) << c.request.path;
        // The exception comes back as UTF-8: the stored bytes CD F8 must read as 网.
        EXPECT_EQ(a.exception, c.exception) << c.request.path;
        // rfind with position 0 tests for a prefix: the drive letter must have been replaced by
        // its device name from kDrives.
        EXPECT_EQ(a.devicePath.rfind("\\Device\\HarddiskVolume2\\", 0), 0u) << a.devicePath;
    }
}

// Beside an enforcing task, one in audit mode: a path only it would refuse is recorded,
// not refused, and named with its task; where both would refuse, the refusal wins.
TEST(CheckTest, APathOnlyAnAuditTaskWouldRefuseIsRecordedNotRefused) {
    ConfigTask web;
    web[TaskElement::Enabled] = "1";
    web[TaskElement::NoWrite] = "1";
    web[TaskElement::MainPath] = "C:\\web\\";
    web[TaskElement::SubPath] = "C:\\web\\up\\";
    web[TaskElement::SubYesWrite] = "1";
    ConfigTask trial;
    trial[TaskElement::Enabled] = "1";
    trial[TaskElement::Audit] = "1";
    trial[TaskElement::NoWrite] = "1";
    trial[TaskElement::NoExe] = "1";
    trial[TaskElement::MainPath] = "C:\\web\\";
    const std::string config =
        EncipherToText(BuildConfigDocument({InstallerSettings(), {web, trial}}));
    const struct {
        const char* path;
        CheckOp op;
        bool refused;
        bool recordedOnly;
        size_t task;
    } cases[] = {
        {"C:\\web\\up\\a.jpg", CheckOp::Write, false, true, 2},
        {"C:\\web\\index.html", CheckOp::Write, true, false, 1},
        {"C:\\web\\x.exe", CheckOp::Exec, false, true, 2},
        {"C:\\web\\index.html", CheckOp::Read, false, false, 1},
    };
    for (const auto& c : cases) {
        std::string reason;
        const CheckAnswer a = Check(config, kDrives, {c.path, c.op, "w3wp.exe", ""}, reason);
        ASSERT_TRUE(a.answered) << reason;
        EXPECT_EQ(a.refused, c.refused) << c.path;
        EXPECT_EQ(a.recordedOnly, c.recordedOnly) << c.path;
        EXPECT_EQ(a.task, c.task) << c.path;
    }
}

// The site task as the console and kyttool store it, then as older writers stored it:
// without the closing "\" the task also covers D:\wwwroot2\ and the exception lets
// D:\wwwroot\upload.php and D:\wwwroot\uploads\ be created in the site.
TEST(CheckTest, ClosedPlacesCoverNoNamesakes) {
    const DeviceDriveMap drives = {{"\\Device\\HarddiskVolume4", "D:"}};
    TaskDraft draft;
    draft.path = "D:\\wwwroot";
    // Denies write, delete, create and rename; read and exec stay free.
    draft.deny = {false, true, true, false, true, true};
    draft.exceptions = {"D:\\wwwroot\\upload"};
    // Under the exception read, write and create are allowed, so delete and rename stay denied
    // there.
    draft.allow = {true, true, false, false, true, false};
    ConfigDocument document{InstallerSettings(), {}};
    ASSERT_EQ(AddTask(document, draft).error, EditError::None);
    // The older texts are set directly on a copy, since AddTask would close them with "\".
    ConfigDocument older = document;
    older.tasks[0][TaskElement::MainPath] = "D:\\wwwroot";
    older.tasks[0][TaskElement::SubPath] = "D:\\wwwroot\\upload";
    const struct {
        const char* path;
        CheckOp op;
        bool refused;       // as stored now
        bool olderRefused;  // as stored without the "\"
    } cases[] = {
        {"D:\\wwwroot\\upload.php", CheckOp::Create, true, false},
        {"D:\\wwwroot\\uploads\\shell.php", CheckOp::Create, true, false},
        {"D:\\wwwroot2\\index.html", CheckOp::Write, false, true},
        {"D:\\wwwroot.old\\index.html", CheckOp::Write, false, true},
        {"D:\\wwwroot\\upload\\a.jpg", CheckOp::Create, false, false},
        {"D:\\wwwroot\\upload", CheckOp::Write, false, false},  // the folder itself
        {"D:\\wwwroot\\index.html", CheckOp::Write, true, true},
    };
    for (const auto& c : cases) {
        std::string reason;
        const CheckRequest request{c.path, c.op, "w3wp.exe", ""};
        const std::string now = EncipherToText(BuildConfigDocument(document));
        const CheckAnswer a = Check(now, drives, request, reason);
        ASSERT_TRUE(a.answered) << reason;
        EXPECT_EQ(a.refused, c.refused) << c.path;
        // Closed places must raise neither flag, whatever the verdict.
        EXPECT_FALSE(a.taskCoversNamesakes || a.exceptionCoversNamesakes) << c.path;
        const CheckAnswer b =
            Check(EncipherToText(BuildConfigDocument(older)), drives, request, reason);
        EXPECT_EQ(b.refused, c.olderRefused) << c.path;
        // An older answer that names a task must flag it, also where both forms give the same
        // verdict, as for index.html.
        EXPECT_TRUE(b.task == 0 || b.taskCoversNamesakes) << c.path;
        // The exception flag is expected exactly when an exception decided: set for upload.php,
        // not for index.html, where none applies.
        EXPECT_EQ(b.exceptionCoversNamesakes, !b.exception.empty()) << c.path;
    }
}

// Separates two outcomes: a question that cannot be answered, which gives a reason, and a config
// text that yields no rules, which is answered with nothing refused.
TEST(CheckTest, NoAnswerForBadInputAndNoRulesForAnotherFile) {
    std::string reason;
    EXPECT_FALSE(Check(Config(), kDrives, {"web", CheckOp::Read, "w3wp.exe", ""}, reason).answered);
    EXPECT_FALSE(reason.empty());
    // Cleared so that the next check cannot pass on the reason left by the first question.
    reason.clear();
    EXPECT_FALSE(Check(Config(), kDrives, {"C:\\a", CheckOp::Read, "", ""}, reason).answered);
    EXPECT_FALSE(reason.empty());
    // Config() refuses writes in C:\web, so the missing refusal here comes from the config text
    // alone.
    const CheckAnswer none =
        Check("00FF", kDrives, {"C:\\web\\a", CheckOp::Write, "x.exe", ""}, reason);
    EXPECT_TRUE(none.answered);
    EXPECT_FALSE(none.rulesSent || none.refused);
}

}  // namespace
}  // namespace kyt::admin
