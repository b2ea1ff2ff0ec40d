// Conversion of version 2.0.0.0's configuration into the current document and file.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/config/config_file.h"
#include "installer/existing/old_config.h"
#include "installer/tests/scramble_helper.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/tests/temp_machine.h"

namespace kyt::installer {
namespace {

// Ends inside the open Tasks element, so an expected document is this text, then the tasks, then
// the closing tag. The old documents that convert below carry no settings; the conversion supplies
// these values itself.
const std::string kSettings =
    "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
    "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>";

// Builds one task of the old form. The values go in unescaped, which lets the tests plant markup
// in them. denied and allowed are decimal sums of bits, such as 13 for 8+4+1.
std::string OldTask(const std::string& enabled, const std::string& mainPath,
                    const std::string& denied, const std::string& subPath,
                    const std::string& allowed) {
    return "<Enabled>" + enabled + "</Enabled><MainPath>" + mainPath + "</MainPath><MainNoPara>" +
           denied + "</MainNoPara><SubPath>" + subPath + "</SubPath><SubAllowPara>" + allowed +
           "</SubAllowPara>";
}

class OldConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(machine_.created(), os::kErrorSuccess);
        // Makes D:\site.old a real folder although its name holds a dot, so its task must convert
        // with File 0. D:\web\index.html is not there, and its dot alone makes it a file.
        machine_.Put("drives/D/site.old/index.html", "old");
    }
    // Counts traces whose whole text is equal; a part of a longer trace does not count.
    std::size_t TraceCount(const std::string& text) const {
        std::size_t count = 0;
        for (const os::host::DebugRecord& record :
             os::host::ReadDebugChannel(machine_.root() + "/debug.log")) {
            count += record.text == text ? 1u : 0u;
        }
        return count;
    }
    os::host::TempMachine machine_;
};

TEST_F(OldConfigTest, TasksConvertAsTheBitTablesSay) {
    struct Case {
        const char* what;
        std::string oldTask;
        std::string task;
    };
    // Denied 15 is 1+2+4+8 and sets every prohibition but NoExe; 4 alone sets NoWrite. Allowed 13
    // is 8+4+1 and gives write, delete, create and rename, while 2 gives none of these. x9 does
    // not begin with a digit and denies nothing. Enabled is carried over as text, so yes stays
    // yes. In the second case the allowances vanish because SubPath is empty.
    const Case cases[] = {
        {"every prohibition; exceptions with write, delete, create and rename",
         OldTask("1", "D:\\site.old", "15", "upload", "13"),
         "<File>0</File><Enabled>1</Enabled><NoRead>1</NoRead><NoWrite>1</NoWrite>"
         "<NoDelete>1</NoDelete><NoExe>0</NoExe><NoCreate>1</NoCreate><NoRaname>1</NoRaname>"
         "<MainPath>D:\\site.old</MainPath><SubPath>upload</SubPath><SubYesRead>1</SubYesRead>"
         "<SubYesWrite>1</SubYesWrite><SubYesDelete>1</SubYesDelete><SubYesExe>0</SubYesExe>"
         "<SubYesCreate>1</SubYesCreate><SubYesRaname>1</SubYesRaname>"},
        {"a missing file with a dot is one file; no exceptions whatever the allowances",
         OldTask("0", "D:\\web\\index.html", "4", "", "15"),
         "<File>1</File><Enabled>0</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite>"
         "<NoDelete>0</NoDelete><NoExe>0</NoExe><NoCreate>0</NoCreate><NoRaname>0</NoRaname>"
         "<MainPath>D:\\web\\index.html</MainPath>"},
        {"no dot in the last piece; no digits; read always allowed in exceptions",
         OldTask("yes", "D:\\web.v2\\data", "x9", "cache", "2"),
         "<File>0</File><Enabled>yes</Enabled><NoRead>0</NoRead><NoWrite>0</NoWrite>"
         "<NoDelete>0</NoDelete><NoExe>0</NoExe><NoCreate>0</NoCreate><NoRaname>0</NoRaname>"
         "<MainPath>D:\\web.v2\\data</MainPath><SubPath>cache</SubPath><SubYesRead>1</SubYesRead>"
         "<SubYesWrite>0</SubYesWrite><SubYesDelete>0</SubYesDelete><SubYesExe>0</SubYesExe>"
         "<SubYesCreate>0</SubYesCreate><SubYesRaname>0</SubYesRaname>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertOldDocument("<Old><Data>" + c.oldTask + "</Data>"),
                  kSettings + c.task + "<#@#></Tasks>")
            << c.what;
    }
}

// Three bars part the tasks. Bars at either end, or six in a row, leave empty pieces, which must
// give neither a task nor a terminator.
TEST_F(OldConfigTest, TasksKeepTheirOrderAndEmptyPiecesAreNoTasks) {
    const std::string document =
        ConvertOldDocument("<Data>|||" + OldTask("1", "D:\\a", "1", "", "") + "||||||" +
                           OldTask("1", "D:\\b", "8", "", "") + "|||</Data>")
            .value_or("");
    const std::size_t a = document.find("<MainPath>D:\\a</MainPath>");
    const std::size_t b = document.find("<MainPath>D:\\b</MainPath>");
    // npos is the largest size_t, so without these checks a missing second task would still pass
    // the comparison of a with b.
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    // The closing Tasks tag has 8 characters, so a distance of 8 from the end means that nothing
    // follows it.
    EXPECT_EQ(document.size() - document.find("</Tasks>"), 8u);
    EXPECT_EQ(std::count(document.begin(), document.end(), '#'), 4);  // two terminators
}

TEST_F(OldConfigTest, OnlyAWellFormedOldDocumentConverts) {
    // The bad texts below lack both Data tags, one of them or their right order, hold a zero byte,
    // or are empty. The zero byte is added as a std::string because a literal would end at it.
    const std::string task = OldTask("1", "D:\\a", "1", "", "");
    // An empty Data element is still well formed: it converts to a document without tasks, not to
    // nullopt.
    EXPECT_EQ(ConvertOldDocument("<Old><Data></Data>"), kSettings + "</Tasks>");
    // What a wrong key, a damaged or a cut file descramble to.
    for (const std::string& bad :
         {std::string("<Settings>x</Settings>"), "<Data>" + task, task + "</Data>",
          "</Data><Data>" + task, "<Data>" + task + std::string(1, '\0') + "</Data>",
          std::string()}) {
        EXPECT_EQ(ConvertOldDocument(bad), std::nullopt) << bad;
    }
}

// "<" would open elements of its own and "|" cut SubPath into further exceptions: such a
// task is left out, with a trace naming it; the others convert.
TEST_F(OldConfigTest, ATaskWhoseValuesWouldInjectMarkupIsLeftOut) {
    // In turn: a second SubPath that grants writing, a prohibition lifted through Enabled, a bar
    // in SubPath, a bar in MainPath, and a task terminator inside SubPath. Each has D:\a in its
    // main path, so the search for that text shows whether any of the task got through.
    const std::string injected[] = {
        OldTask("1", "D:\\a<SubPath>D:\\</SubPath><SubYesWrite>1</SubYesWrite>", "4", "", ""),
        OldTask("1<NoRead>0", "D:\\a", "4", "", ""),
        OldTask("1", "D:\\a", "4", "upload|D:\\", "4"),
        OldTask("1", "D:\\a|b", "4", "", ""),
        OldTask("1", "D:\\a", "4", "up<#@#>load", "4"),
    };
    for (const std::string& bad : injected) {
        const std::optional<std::string> document = ConvertOldDocument(
            "<Data>" + bad + "|||" + OldTask("1", "D:\\b", "4", "", "") + "</Data>");
        ASSERT_TRUE(document.has_value()) << bad;
        EXPECT_EQ(std::count(document->begin(), document->end(), '#'), 2) << bad;  // one task
        EXPECT_NE(document->find("<MainPath>D:\\b</MainPath>"), std::string::npos) << bad;
        EXPECT_EQ(document->find("D:\\a"), std::string::npos) << bad;
    }
    // The log gathers over the whole loop, one trace for each document. Every trace names task 1
    // because the bad task is put first and the count starts at 1.
    EXPECT_EQ(TraceCount(u8"旧版本配置的第1个任务含有\"<\"或\"|\"，未转换"), std::size(injected));
}

TEST_F(OldConfigTest, TheFileIsReplacedByTheStoredFormOfTheConversion) {
    const std::string old = "<Data>" + OldTask("1", "D:\\site.old", "15", "", "") + "</Data>";
    machine_.Put("drives/D/old/config.db", testing::Scramble(old, OldScrambleKey()));
    const OldConversion conversion = ConvertOldConfiguration(u"D:\\old\\config.db");
    EXPECT_TRUE(conversion.converted);
    EXPECT_EQ(conversion.keptAt, u"");
    // Reading the file back must give the same document as converting the text in memory, which
    // ties the stored form to the reader the product uses.
    EXPECT_EQ(ReadConfigFile(u"D:\\old\\config.db"), ConvertOldDocument(old));
    EXPECT_FALSE(machine_.Exists("drives/D/old/config.db.old"));
}

// A wrong scramble key (or a damaged file): nothing converted, the old bytes kept beside.
TEST_F(OldConfigTest, AFileThatIsNoOldDocumentIsKeptBesideAndUnchanged) {
    const std::string old = "<Data>" + OldTask("1", "D:\\site.old", "15", "", "") + "</Data>";
    ScrambleKey other = OldScrambleKey();
    // One addend off by 1 is enough: the file then descrambles to something that is no old
    // document, as a damaged file would.
    other.addendP += 1;
    const std::string stored = testing::Scramble(old, other);
    machine_.Put("drives/D/old/config.db", stored);
    const OldConversion conversion = ConvertOldConfiguration(u"D:\\old\\config.db");
    EXPECT_FALSE(conversion.converted);
    EXPECT_EQ(conversion.keptAt, u"D:\\old\\config.db.old");
    EXPECT_EQ(machine_.Get("drives/D/old/config.db"), stored);
    EXPECT_EQ(machine_.Get("drives/D/old/config.db.old"), stored);

    // No copy can be made: the file itself keeps the old content.
    machine_.Put("drives/D/full/config.db", stored);
    // Putting a file below config.db.old makes that name a folder, so the copy cannot be written.
    // keptAt then names the original file, which must be left as it was.
    machine_.Put("drives/D/full/config.db.old/x", "a folder in the copy's place");
    EXPECT_EQ(ConvertOldConfiguration(u"D:\\full\\config.db").keptAt, u"D:\\full\\config.db");
    EXPECT_EQ(machine_.Get("drives/D/full/config.db"), stored);
}

TEST_F(OldConfigTest, AnEmptyOrMissingFileFailsWithNothingToKeep) {
    machine_.Put("drives/D/old/config.db", "");
    const OldConversion empty = ConvertOldConfiguration(u"D:\\old\\config.db");
    EXPECT_FALSE(empty.converted);
    EXPECT_EQ(empty.keptAt, u"");
    EXPECT_EQ(machine_.Get("drives/D/old/config.db"), "");
    EXPECT_FALSE(machine_.Exists("drives/D/old/config.db.old"));
    // A missing file must fail without its folder being created on the way.
    EXPECT_FALSE(ConvertOldConfiguration(u"D:\\missing\\config.db").converted);
    EXPECT_FALSE(machine_.Exists("drives/D/missing"));
}

TEST_F(OldConfigTest, LeftoversGoAndOtherFilesStay) {
    const std::string programs = "drives/C/ProgramData/Microsoft/Windows/Start Menu/Programs";
    const std::string oldFolder = programs + "/Kyt软件/vidoz";
    for (const char* name :
         {"关于我们.lnk", "软件说明.lnk", "Kyt·vidoz.lnk", "卸载Kyt防篡改系统.lnk"}) {
        machine_.Put(oldFolder + "/" + name, "link");
    }
    for (const char* name :
         {"KytSite.url", "unins000.exe", "ReadMe.txt", "unins000.dat", "config.ini", "config.db"}) {
        machine_.Put(std::string("drives/D/old/") + name, "old");
    }
    machine_.Put("drives/C/Users/Administrator/Desktop/Kyt·vidoz.lnk", "link");
    machine_.Put("drives/C/Users/Public/Desktop/Kyt·vidoz.lnk", "link");
    RemoveOldLeftovers(u"D:\\old");
    EXPECT_FALSE(machine_.Exists(oldFolder));
    // Only the product's own folder goes; the folder above it stays, since other programs of the
    // same name may use it.
    EXPECT_TRUE(machine_.Exists(programs + "/Kyt软件"));
    EXPECT_FALSE(machine_.Exists("drives/D/old/unins000.exe"));
    EXPECT_FALSE(machine_.Exists("drives/D/old/config.ini"));
    // The configuration has to outlast the clean-up of the old program's files around it.
    EXPECT_TRUE(machine_.Exists("drives/D/old/config.db"));
    EXPECT_FALSE(machine_.Exists("drives/C/Users/Administrator/Desktop/Kyt·vidoz.lnk"));
    EXPECT_FALSE(machine_.Exists("drives/C/Users/Public/Desktop/Kyt·vidoz.lnk"));
}

}  // namespace
}  // namespace kyt::installer
