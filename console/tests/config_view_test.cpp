// The console's reading of config.db: the document's tasks as rows, and the file's
// outcomes on a real host machine in a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "common/config/config_document.h"
#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "common/text.h"
#include "console/state/config_view.h"
#include "platform/tests/temp_machine.h"

namespace kyt::console {
namespace {

// Alters small in-memory config documents and checks the view the console derives from them, then
// reads real files on a temporary host machine. Task gives an enabled folder task that denies
// nothing and has no exceptions or audit element, and Document adds the installer's settings, so a
// test sets just what it is about. The in-memory tests go through ViewOfDocument and touch no
// disk. The fixture test writes C:\g\config.db below the machine's root and reads it through
// ReadConfigView, which adds the outcomes a file can have: missing, unreadable, undecipherable or
// Ok.
ConfigTask Task(const std::string& path, const std::string& enabled = "1") {
    ConfigTask task;
    task[TaskElement::File] = "0";
    task[TaskElement::Enabled] = enabled;
    for (TaskElement e : {TaskElement::NoRead, TaskElement::NoWrite, TaskElement::NoDelete,
                          TaskElement::NoExe, TaskElement::NoCreate, TaskElement::NoRaname}) {
        task[e] = "0";
    }
    task[TaskElement::MainPath] = path;
    return task;
}

ConfigDocument Document(std::vector<ConfigTask> tasks) {
    ConfigDocument document;
    document.settings = InstallerSettings();
    document.tasks = std::move(tasks);
    return document;
}

// Texts an older writer left without the closing "\" are marked as covering namesakes:
// a folder task's path and its drive-letter places, not name texts nor a file task's.
TEST(ConsoleConfigView, MarksTextsThatCoverNamesakes) {
    ConfigTask older = Task("D:\\wwwroot");
    older[TaskElement::SubPath] = "D:\\wwwroot\\upload|D:\\wwwroot\\cache\\|upload|D:\\tmp";
    ConfigTask closed = Task("D:\\wwwroot\\");
    closed[TaskElement::SubPath] = "D:\\wwwroot\\upload\\";
    ConfigTask file = Task("D:\\a.html");
    // As a file task, it may have a path and an exception without a closing backslash and still
    // not be marked.
    file[TaskElement::File] = "1";
    file[TaskElement::SubPath] = "D:\\a.html";
    const ConfigView view = ViewOfDocument(Document({older, closed, file}));
    ASSERT_EQ(view.tasks.size(), 3u);
    EXPECT_TRUE(view.tasks[0].pathCoversNamesakes);
    EXPECT_EQ(view.tasks[0].namesakeExceptions, 2u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(view.tasks[i].pathCoversNamesakes) << i;
        EXPECT_EQ(view.tasks[i].namesakeExceptions, 0u) << i;
    }
}

TEST(ConsoleConfigView, FlagsAreOnOnlyForTheExactTextOne) {
    ConfigTask task = Task("D:\\site\\");
    task[TaskElement::File] = "1";
    task[TaskElement::NoWrite] = "1";
    // A leading space, or the word "true" below, is not the exact text "1", so both flags must
    // read as off.
    task[TaskElement::NoExe] = " 1";
    task[TaskElement::NoRaname] = "true";
    // Split at the bars this gives upload, two empty pieces, cache and a last empty piece, so 2
    // places are counted.
    task[TaskElement::SubPath] = "upload|||cache|";
    task[TaskElement::Audit] = "1";
    ConfigTask odd = Task("D:\\b\\", "true");
    odd[TaskElement::Audit] = "1 ";
    ConfigDocument document = Document({task, odd});
    // The trailing space is enough to turn the master switch off in the view, just as it does for
    // the audit flag above.
    document.settings[SettingElement::System] = "1 ";

    const ConfigView view = ViewOfDocument(document);
    EXPECT_EQ(view.status, ConfigStatus::Ok);
    EXPECT_FALSE(view.protectionOn);
    ASSERT_EQ(view.tasks.size(), 2u);
    const TaskView& first = view.tasks[0];
    EXPECT_TRUE(first.file);
    EXPECT_TRUE(first.audit);
    EXPECT_FALSE(view.tasks[1].audit);
    EXPECT_EQ(first.path, u"D:\\site\\");
    // Index 1 is the write flag, the one operation set to exactly "1"; the odd texts for NoExe and
    // NoRaname must leave their places false.
    const bool denied[6] = {false, true, false, false, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(first.denied[i], denied[i]) << i;
    }
    EXPECT_EQ(first.exceptionPlaces, 2u) << "empty pieces are no places";
    EXPECT_EQ(first.effect, TaskEffect::Enabled);
    EXPECT_EQ(view.tasks[1].effect, TaskEffect::Disabled);
}

TEST(ConsoleConfigView, EnabledTasksTheReadersDoNotTakeAreIgnored) {
    // The two long paths stand on either side of the 1024-byte limit, and the last task is
    // disabled rather than unacceptable. Neither the ignored ones nor the disabled one may use up
    // one of the 64 places.
    std::vector<ConfigTask> tasks = {Task(""), Task(std::string(1025, 'a')),
                                     Task(std::string(1024, 'a')), Task("D:\\off\\", "0")};
    // These 63 land at indexes 4 to 66. With the 1024-byte path at index 2 they make 64 enabled
    // tasks, so the one pushed after the loop, at index 67, is the first too many.
    for (int i = 0; i < 63; ++i) {
        tasks.push_back(Task("D:\\t" + std::to_string(i) + "\\"));
    }
    tasks.push_back(Task("D:\\the65th\\"));
    const ConfigView view = ViewOfDocument(Document(tasks));
    ASSERT_EQ(view.tasks.size(), 68u);
    EXPECT_EQ(view.tasks[0].effect, TaskEffect::Ignored) << "empty path";
    EXPECT_EQ(view.tasks[1].effect, TaskEffect::Ignored) << "1025 bytes";
    EXPECT_EQ(view.tasks[2].effect, TaskEffect::Enabled) << "1024 bytes";
    EXPECT_EQ(view.tasks[3].effect, TaskEffect::Disabled);
    EXPECT_EQ(view.tasks[66].effect, TaskEffect::Enabled) << "the 64th taken";
    EXPECT_EQ(view.tasks[67].effect, TaskEffect::Ignored) << "one more than 64";
}

class ConsoleConfigFile : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so nothing is removed or written
    // below the root of a machine that was not created.
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }
    os::host::TempMachine machine_;
};

TEST_F(ConsoleConfigFile, EachOutcomeOfTheFile) {
    const std::string plaintext =
        BuildConfigDocument(Document({Task(WideToAnsi(u"D:\\网站\\首页.html"))}));
    std::string lower = EncipherToText(plaintext);
    for (char& c : lower) {
        // std::tolower is undefined for a negative value other than EOF, so the character goes
        // through unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const CAES otherKey("0123456789abcdef");
    // The place decides what exists on disk: an empty one writes nothing, and config.db/x makes
    // config.db itself a folder. The row cut short loses its first 32 hexadecimal digits, which is
    // 16 bytes.
    const struct {
        const char* name;
        const char* place;  // below the root; empty: no file at all
        std::string content;
        ConfigStatus status;
    } cases[] = {
        {"missing", "", "", ConfigStatus::Missing},
        {"empty", "drives/C/g/config.db", "", ConfigStatus::Unreadable},
        {"a folder", "drives/C/g/config.db/x", "", ConfigStatus::Unreadable},
        {"not hexadecimal", "drives/C/g/config.db", "<KytGuard><Settings>",
         ConfigStatus::Undecipherable},
        {"another key", "drives/C/g/config.db", EncipherToText(plaintext, otherKey),
         ConfigStatus::Undecipherable},
        {"cut short", "drives/C/g/config.db", EncipherToText(plaintext).substr(32),
         ConfigStatus::Undecipherable},
        {"lowercase digits", "drives/C/g/config.db", lower, ConfigStatus::Ok},
    };
    for (const auto& c : cases) {
        // The whole folder goes, not just the file, because the row "a folder" leaves a directory
        // named config.db where the next row needs a file.
        std::filesystem::remove_all(machine_.root() + "/drives/C/g");
        if (*c.place != '\0') {
            machine_.Put(c.place, c.content);
        }
        const ConfigView view = ReadConfigView(u"C:\\g\\config.db");
        EXPECT_EQ(view.status, c.status) << c.name;
        if (c.status == ConfigStatus::Ok) {
            ASSERT_EQ(view.tasks.size(), 1u);
            EXPECT_EQ(view.tasks[0].path, u"D:\\网站\\首页.html");
            EXPECT_TRUE(view.protectionOn);
        } else {
            EXPECT_TRUE(view.tasks.empty()) << c.name;
        }
    }
    // The file is code page 936 whatever ANSI page the system has.
    ASSERT_EQ(os::host::ChangeMachineSetting(machine_.root(), "codepage", "1252"), 0u);
    os::host::UseMachineRoot(machine_.root());
    const ConfigView western = ReadConfigView(u"C:\\g\\config.db");
    ASSERT_EQ(western.tasks.size(), 1u);
    EXPECT_EQ(western.tasks[0].path, u"D:\\网站\\首页.html");
}

}  // namespace
}  // namespace kyt::console
