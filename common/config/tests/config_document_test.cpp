#include <gtest/gtest.h>

#include <string>

#include "common/config/config_document.h"
#include "common/config/config_reader.h"
#include "common/config/config_writer.h"
#include "common/config/stored_form.h"

namespace kyt {
namespace {

// Must match InstallerSettings() value for value. The last 8 characters are the closing Tasks
// marker, which the test with one task cuts off.
const std::string kEmptyInstallerDocument =
    "<KytGuard><Settings><System>1</System>"
    "<Version>3.0.0.0</Version>"
    "<SysPass></SysPass><AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings>"
    "<Tasks>"
    "</Tasks>";

// Only writing is forbidden. The allowances stay empty without a subPath, because the writer then
// leaves them out and a comparison after reading back would otherwise fail.
ConfigTask Task(const std::string& path, const std::string& subPath = "") {
    ConfigTask task;
    task[TaskElement::File] = "0";
    task[TaskElement::Enabled] = "1";
    for (TaskElement e : {TaskElement::NoRead, TaskElement::NoWrite, TaskElement::NoDelete,
                          TaskElement::NoExe, TaskElement::NoCreate, TaskElement::NoRaname}) {
        task[e] = "0";
    }
    task[TaskElement::NoWrite] = "1";
    task[TaskElement::MainPath] = path;
    task[TaskElement::SubPath] = subPath;
    if (!subPath.empty()) {
        // Runs to the end of the enum, so it relies on the six allowances being the last elements.
        for (size_t i = static_cast<size_t>(TaskElement::SubYesRead); i < kTaskElementCount; ++i) {
            task[static_cast<TaskElement>(i)] = "1";
        }
    }
    return task;
}

TEST(ConfigWriter, EmptyDocumentIsTheInstallersFixedText) {
    const std::string text = BuildConfigDocument({InstallerSettings(), {}});
    EXPECT_EQ(text, kEmptyInstallerDocument);
    EXPECT_EQ(text.size(), 169u);
    // 169 characters and at least one zero byte round up to 176 bytes, which is 11 blocks or 352
    // digits.
    EXPECT_EQ(EncipherToText(text).size(), 352u);
}

TEST(ConfigWriter, TaskWithoutExceptionsEndsWithMainPath) {
    const std::string text = BuildConfigDocument({InstallerSettings(), {Task("C:\\web\\")}});
    const std::string expected =
        "<File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
        "<NoDelete>0</NoDelete><NoExe>0</NoExe><NoCreate>0</NoCreate><NoRaname>0</NoRaname>"
        "<MainPath>C:\\web\\</MainPath><#@#></Tasks>";
    // Starts where the task list does, at 169 - 8 = 161, and runs to the end, so text after the
    // closing marker would fail too.
    EXPECT_EQ(text.substr(kEmptyInstallerDocument.size() - 8), expected);
}

// Audit follows Enabled only when set; an older task keeps its bytes.
TEST(ConfigWriter, AuditIsWrittenAfterEnabledOnlyWhenSet) {
    ConfigTask task = Task("C:\\web\\");
    const std::string plain = BuildTaskText(task);
    EXPECT_EQ(plain.find("Audit"), std::string::npos);
    task[TaskElement::Audit] = "1";
    const std::string audited = BuildTaskText(task);
    const std::string head = "<File>0</File><Enabled>1</Enabled>";
    const std::string audit = "<Audit>1</Audit>";
    EXPECT_EQ(audited, head + audit + plain.substr(head.size()));
    EXPECT_EQ(ReadTask(audited), task);
}

TEST(ConfigWriter, ExceptionsBringSubPathAndTheSixAllowances) {
    const std::string text = BuildTaskText(Task("C:\\web\\", "C:\\web\\up\\|C:\\web\\log\\"));
    // Begins at the end of MainPath to show that SubPath follows it directly, with both exceptions
    // and their separator kept as one value.
    EXPECT_NE(text.find("</MainPath><SubPath>C:\\web\\up\\|C:\\web\\log\\</SubPath>"
                        "<SubYesRead>1</SubYesRead><SubYesWrite>1</SubYesWrite>"
                        "<SubYesDelete>1</SubYesDelete><SubYesExe>1</SubYesExe>"
                        "<SubYesCreate>1</SubYesCreate><SubYesRaname>1</SubYesRaname>"),
              std::string::npos);
}

TEST(ConfigReader, ReadsBackWhatTheWriterWrote) {
    // One task without and one with exceptions, so both forms of the writer's task text are read
    // back.
    ConfigDocument document{InstallerSettings(), {Task("C:\\a\\"), Task("D:\\b\\", "x|y")}};
    // The installer's settings leave this value empty; a text here shows that it is carried
    // through.
    document.settings[SettingElement::SysPass] = "secret";
    const ConfigDocument back = ParseConfigDocument(BuildConfigDocument(document));
    EXPECT_EQ(back.settings, document.settings);
    ASSERT_EQ(back.tasks.size(), 2u);
    EXPECT_EQ(back.tasks[0], document.tasks[0]);
    EXPECT_EQ(back.tasks[1], document.tasks[1]);
    // The writer left this element out, and a missing element reads as an empty text.
    EXPECT_TRUE(back.tasks[0][TaskElement::SubYesRead].empty());
}

TEST(ConfigReader, TaskListEdges) {
    struct Case {
        const char* name;
        std::string tasks;
        size_t count;
    };
    // The terminator works as a separator: one between two tasks gives two pieces, and the last
    // piece needs none after it.
    const Case cases[] = {
        {"last task without terminator", "<MainPath>a</MainPath><#@#><MainPath>b</MainPath>", 2},
        {"empty pieces are no tasks", "<#@#><#@#><MainPath>a</MainPath><#@#><#@#>", 1},
        {"no tasks", "", 0},
    };
    for (const Case& c : cases) {
        const std::string text =
            "<KytGuard><Settings><System>1</System></Settings><Tasks>" + c.tasks + "</Tasks>";
        EXPECT_EQ(TaskTexts(text).size(), c.count) << c.name;
    }
    // The task itself is complete, but without the closing Tasks marker the whole list is empty.
    EXPECT_TRUE(TaskTexts("<KytGuard><Tasks><MainPath>a</MainPath><#@#>").empty());
}

TEST(ConfigReader, ElementIsTheFirstOpeningAndTheNextClosingMarker) {
    EXPECT_EQ(ExtractElement("<A>1</A><A>2</A>", "A"), "1");
    // The closing marker is searched for after the opening one, so the earlier one is passed over.
    EXPECT_EQ(ExtractElement("</A><A>x</A>", "A"), "x");
    EXPECT_EQ(ExtractElement("<A>open", "A"), "");
    EXPECT_EQ(ExtractElement("x</A>", "A"), "");
    // The marker includes its closing bracket, so a longer name with the same beginning does not
    // match.
    EXPECT_EQ(ExtractElement("<AB>1</AB>", "A"), "");
}

// Each element is searched for from the start of the task text, so the order in the file plays no
// part.
TEST(ConfigReader, ElementOrderInsideATaskDoesNotMatter) {
    const ConfigTask task = ReadTask("<MainPath>p</MainPath><Enabled>1</Enabled><File>1</File>");
    EXPECT_EQ(task[TaskElement::MainPath], "p");
    EXPECT_EQ(task[TaskElement::Enabled], "1");
    EXPECT_EQ(task[TaskElement::File], "1");
    EXPECT_EQ(task[TaskElement::NoRead], "");
}

TEST(ConfigReader, RootMarkerMustBeAtTheStart) {
    EXPECT_TRUE(HasRootMarker(kEmptyInstallerDocument));
    EXPECT_FALSE(HasRootMarker(" " + kEmptyInstallerDocument));
    // One character short of the marker: a mere beginning of it is not accepted.
    EXPECT_FALSE(HasRootMarker("<KytGuard"));
    EXPECT_FALSE(HasRootMarker(""));
}

}  // namespace
}  // namespace kyt
