// The runner over an in-memory machine: files by host path, each with the number of
// delete attempts that fail (as while a program runs from it) before one succeeds.
#include "platform/host/batch/batch_runner.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

// Marks a file whose deletes keep failing. It has to be a value that a normal countdown does not
// start from.
constexpr int kNeverFree = -1;

// The callbacks made by Host capture this object, so it must stay alive and in place for as long
// as the BatchHost is used.
struct FakeMachine {
    std::map<std::string, int> files;  // host path -> failing deletes left
    std::map<std::string, int> removeCalls;
    std::u16string console;
    // Holds the flag of the latest remove call only; earlier calls are overwritten.
    bool lastForce = false;
    // A negative value switches the limit off. Otherwise this many calls of the hook pass and the
    // next one ends the run.
    long cancelAfter = -1;  // lines
    long linesSeen = 0;

    BatchHost Host() {
        BatchHost host;
        host.resolve = [](const std::u16string& path) -> std::optional<std::string> {
            if (path.rfind(u"C:\\", 0) != 0) {
                return std::nullopt;
            }
            std::string rest = Utf16ToUtf8(path.substr(3));
            for (char& c : rest) {
                c = c == '\\' ? '/' : c;
            }
            return "/c/" + rest;
        };
        host.exists = [this](const std::string& path) { return files.count(path) != 0; };
        host.remove = [this](const std::string& path, bool force) -> uint32_t {
            // Counted before the lookup, so an attempt on a missing file counts as well.
            ++removeCalls[path];
            lastForce = force;
            auto it = files.find(path);
            if (it == files.end()) {
                return 2;
            }
            // With a count of 3, the first three attempts return 5 and bring it down to 0; the
            // fourth finds 0 and erases the file. kNeverFree is compared first, and the short
            // circuit keeps it from being counted down.
            if (it->second == kNeverFree || it->second-- > 0) {
                return 5;
            }
            files.erase(it);
            return 0;
        };
        host.output = [this](std::u16string_view text) { console += text; };
        // linesSeen moves only while a limit is set, because the left side is tested first. With
        // cancelAfter at 3000, call 3001 is the first to return true.
        host.cancelled = [this] { return cancelAfter >= 0 && ++linesSeen > cancelAfter; };
        return host;
    }
};

// Each Windows path and its host path below must agree with what resolve produces, or the file
// table and the script would speak of different files.
const std::u16string kProgram = u"C:\\KytSoft\\Kyt软件\\Uninstall.exe";
const std::string kProgramHost = "/c/KytSoft/Kyt软件/Uninstall.exe";
const std::u16string kBatch = u"C:\\KytSoft\\Kyt软件\\Uninstall.BAT";
const std::string kBatchHost = "/c/KytSoft/Kyt软件/Uninstall.BAT";

// The seven lines exactly as the uninstaller writes them, in code page 936.
std::string UninstallerBatch(const std::string& lineEnd) {
    std::string p = Utf16ToAnsi(kProgram);
    return "@echo off" + lineEnd + ":start" + lineEnd + "\tif not exist \"" + p + "\" goto done" +
           lineEnd + "\tdel /f /q \"" + p + "\"" + lineEnd + "goto start" + lineEnd + ":done" +
           lineEnd + "\tdel /f /q %0";
}

// The parameter is the line end, so the same script runs once with CR LF and once with LF alone.
class UninstallBatchTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UninstallBatchTest, DeletesTheProgramOnceItIsFreeThenItself) {
    FakeMachine machine;
    machine.files = {{kProgramHost, 3}, {kBatchHost, 0}};
    BatchEnd end =
        RunBatchScript(UninstallerBatch(GetParam()), {kBatch, u"C:\\", {}}, machine.Host());
    EXPECT_EQ(end, BatchEnd::BatchFileGone);
    EXPECT_TRUE(machine.files.empty());
    // Three refused attempts and the one that succeeds.
    EXPECT_EQ(machine.removeCalls[kProgramHost], 4);
    EXPECT_EQ(machine.removeCalls[kBatchHost], 1);
    EXPECT_TRUE(machine.lastForce);
    std::u16string refused = kProgram + u"\r\nAccess is denied.\r\n";
    EXPECT_EQ(machine.console,
              refused + refused + refused + u"The batch file cannot be found.\r\n");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, UninstallBatchTest, ::testing::Values("\r\n", "\n"));

TEST(UninstallBatch, AProgramAlreadyGoneLeavesOnlyTheBatchToDelete) {
    FakeMachine machine;
    machine.files = {{kBatchHost, 0}};
    EXPECT_EQ(RunBatchScript(UninstallerBatch("\r\n"), {kBatch, u"C:\\", {}}, machine.Host()),
              BatchEnd::BatchFileGone);
    // The jump to :done is taken before del is reached. Looking with count matters here, since
    // operator[] would insert an entry for the program.
    EXPECT_EQ(machine.removeCalls.count(kProgramHost), 0u);
    EXPECT_TRUE(machine.files.empty());
}

TEST(UninstallBatch, TheCancellationHookEndsALoopThatWindowsWouldRunOn) {
    FakeMachine machine;
    machine.files = {{kProgramHost, kNeverFree}, {kBatchHost, 0}};
    machine.cancelAfter = 3000;
    EXPECT_EQ(RunBatchScript(UninstallerBatch("\r\n"), {kBatch, u"C:\\", {}}, machine.Host()),
              BatchEnd::Cancelled);
    EXPECT_EQ(machine.files.size(), 2u);
    // One round of the loop is at most four lines, label included, so 3000 lines allow about 750
    // deletes. The bound of 500 proves the looping without fixing the exact number.
    EXPECT_GT(machine.removeCalls[kProgramHost], 500);
}

TEST(UninstallBatch, PercentZeroNamesABatchPathWithBlanksAsOneFile) {
    FakeMachine machine;
    // The second file is a decoy. If %0 expanded without quotes, the word would end at the blank
    // and C:\Program would be the name to delete.
    machine.files = {{"/c/Program Files/K/Uninstall.BAT", 0}, {"/c/Program", 0}};
    EXPECT_EQ(RunBatchScript("@echo off\r\ndel /f /q %0",
                             {u"C:\\Program Files\\K\\Uninstall.BAT", u"C:\\", {}}, machine.Host()),
              BatchEnd::BatchFileGone);
    EXPECT_EQ(machine.files.size(), 1u);
    EXPECT_EQ(machine.files.count("/c/Program"), 1u);
}

// 乗 is 81 5C in code page 936: its second byte is the backslash's.
TEST(UninstallBatch, ATrailByteLikeABackslashStaysInsideItsCharacter) {
    FakeMachine machine;
    machine.files = {{"/c/Kyt乗/a.txt", 0}};
    // The script carries the bytes 81 5C 5C 61 around the end of the folder name. Only the second
    // 5C is a separator, so the text has to be decoded before the path is cut into parts.
    std::string script = "@echo off\r\ndel /f /q \"" + Utf16ToAnsi(u"C:\\Kyt乗\\a.txt") + "\"";
    EXPECT_EQ(RunBatchScript(script, {u"C:\\u.bat", u"C:\\", {}}, machine.Host()),
              BatchEnd::Completed);
    EXPECT_TRUE(machine.files.empty());
    EXPECT_EQ(machine.console, u"");
}

struct ScriptCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // characters that GoogleTest accepts there.
    const char* name;
    std::string script;
    // The whole console text of the run, not a fragment to look for.
    std::u16string console;
    BatchEnd end;
};

class BatchScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(BatchScriptTest, RunsAsCmdDoes) {
    const ScriptCase& c = GetParam();
    FakeMachine machine;
    // Each case starts with a fresh machine holding this one file, so a case that deletes it
    // cannot affect another.
    machine.files = {{"/c/there.txt", 0}};
    // The batch path lies on D:, which this machine does not resolve. Cases that expect Completed
    // therefore also require that such a path is not taken for a batch that deleted itself.
    EXPECT_EQ(RunBatchScript(c.script, {u"D:\\x.bat", u"C:\\Kyt", {}}, machine.Host()), c.end);
    EXPECT_EQ(Utf16ToUtf8(machine.console), Utf16ToUtf8(c.console));
}

// In GotoSearchesForwardFirst the goto x stands between two :x labels, so the lower one must win
// and print "late". GotoWrapsToTheTop has its only :back above the goto, so the search must go on
// from the top. The relative name ..\missing.txt, taken in C:\Kyt, is reported as C:\missing.txt.
// A failing del or an unknown command still ends in Completed, while a missing label or an
// unsupported if stops the batch. The last case leaves echo on: a line starting with @ and a label
// line show no prompt.
const ScriptCase kScriptCases[] = {
    {"UnknownCommandIsReportedAndSkipped", "@echo off\r\nfrob x y\r\necho after",
     u"'frob' is not recognized as an internal or external command,\r\n"
     u"operable program or batch file.\r\nafter\r\n",
     BatchEnd::Completed},
    {"MissingLabelEndsTheBatch", "@echo off\r\ngoto nowhere\r\necho no",
     u"The system cannot find the batch label specified - nowhere\r\n", BatchEnd::LabelMissing},
    {"GotoEofEnds", "@ECHO OFF\r\nGoTo :EOF\r\necho no", u"", BatchEnd::Completed},
    {"LabelsIgnoreCase", "@echo off\r\necho 1\r\ngoto B\r\necho skipped\r\n:b\r\necho 2",
     u"1\r\n2\r\n", BatchEnd::Completed},
    {"GotoSearchesForwardFirst",
     "@echo off\r\ngoto y\r\n:x\r\necho early\r\ngoto :eof\r\n:y\r\ngoto x\r\n:x\r\necho late",
     u"late\r\n", BatchEnd::Completed},
    {"GotoWrapsToTheTop",
     "@echo off\r\ngoto later\r\n:back\r\necho back\r\ngoto :eof\r\n"
     ":later\r\ngoto back",
     u"back\r\n", BatchEnd::Completed},
    {"IfExistAndIfNotExist",
     "@echo off\r\nif exist \"C:\\there.txt\" echo yes\r\nif not exist C:\\there.txt echo no\r\n"
     "if not exist \"C:\\gone.txt\" echo gone",
     u"yes\r\ngone\r\n", BatchEnd::Completed},
    {"OtherFormsOfIfEndTheBatch", "@echo off\r\nif errorlevel 1 echo x\r\necho after",
     u"The syntax of the command is incorrect.\r\n", BatchEnd::SyntaxError},
    {"DeletingAMissingFile", "@echo off\r\ndel /f /q \"C:\\missing.txt\"",
     u"Could Not Find C:\\missing.txt\r\n", BatchEnd::Completed},
    {"DeletingOnADriveThatIsNotThere", "@echo off\r\nerase \"E:\\x.txt\"",
     u"The system cannot find the path specified.\r\n", BatchEnd::Completed},
    {"RelativeNamesAreTakenInTheCurrentFolder", "@echo off\r\ndel ..\\missing.txt",
     u"Could Not Find C:\\missing.txt\r\n", BatchEnd::Completed},
    {"InvalidSwitch", "@echo off\r\ndel /x \"C:\\there.txt\"\r\nif exist C:\\there.txt echo kept",
     u"Invalid switch - \"x\".\r\nkept\r\n", BatchEnd::Completed},
    {"DelWithoutName", "@echo off\r\ndel /q \"\"\r\necho on",
     u"The syntax of the command is incorrect.\r\n", BatchEnd::Completed},
    {"RemarkDoesNothing", "@echo off\r\nrem del C:\\there.txt\r\nif exist C:\\there.txt echo kept",
     u"kept\r\n", BatchEnd::Completed},
    {"EchoOnShowsPromptAndCommand", "echo hi\r\n@echo quiet\r\n:label\r\necho off\r\necho",
     u"\r\nC:\\Kyt>echo hi\r\nhi\r\nquiet\r\n\r\nC:\\Kyt>echo off\r\nECHO is off.\r\n",
     BatchEnd::Completed},
};

INSTANTIATE_TEST_SUITE_P(Scripts, BatchScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kyt::host
