// The runner over an in-memory machine: files by host path, each with the number of
// delete attempts that fail (as while a program runs from it) before one succeeds.
#include "platform/host/batch/batch_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

// Marks a file whose deletes keep failing. It has to be a value that a normal countdown does not
// start from.
constexpr int kNeverFree = -1;

struct FakeMachine {
    std::map<std::string, int> files;  // host path -> failing deletes left
    std::map<std::string, int> removeCalls;
    std::u16string console;
    bool lastForce = false;
    long cancelAfter = -1;  // lines
    long linesSeen = 0;
    std::vector<uint32_t> pauses;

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
            ++removeCalls[path];
            lastForce = force;
            auto it = files.find(path);
            if (it == files.end()) {
                return 2;
            }
            if (it->second == kNeverFree || it->second-- > 0) {
                return 5;
            }
            files.erase(it);
            return 0;
        };
        host.output = [this](std::u16string_view text) { console += text; };
        host.cancelled = [this] { return cancelAfter >= 0 && ++linesSeen > cancelAfter; };
        host.pause = [this](uint32_t milliseconds) { pauses.push_back(milliseconds); };
        return host;
    }
};

// Each Windows path and its host path below must agree with what resolve produces, or the file
// table and the script would speak of different files.
const std::u16string kProgram = u"C:\\KytSoft\\Kyt软件\\Uninstall.exe";
const std::string kProgramHost = "/c/KytSoft/Kyt软件/Uninstall.exe";
const std::u16string kBatch = u"C:\\KytSoft\\Kyt软件\\Uninstall.BAT";
const std::string kBatchHost = "/c/KytSoft/Kyt软件/Uninstall.BAT";

// The lines exactly as the uninstaller writes them, in code page 936: sixty tries, a
// second's pause (ping's second echo) between two.
std::string UninstallerBatch(const std::string& lineEnd) {
    std::string p = Utf16ToAnsi(kProgram);
    return "@echo off" + lineEnd + "set tries=0" + lineEnd + ":start" + lineEnd +
           "\tif not exist \"" + p + "\" goto done" + lineEnd + "\tdel /f /q \"" + p + "\"" +
           lineEnd + "\tset /a tries+=1" + lineEnd + "\tif %tries% geq 60 goto done" + lineEnd +
           "\tping -n 2 127.0.0.1 >nul" + lineEnd + "goto start" + lineEnd + ":done" + lineEnd +
           "\tdel /f /q %0";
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
    EXPECT_EQ(machine.removeCalls[kProgramHost], 4);
    EXPECT_EQ(machine.removeCalls[kBatchHost], 1);
    EXPECT_TRUE(machine.lastForce);
    EXPECT_EQ(machine.pauses, std::vector<uint32_t>(4, 1000u));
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
    EXPECT_EQ(machine.removeCalls.count(kProgramHost), 0u);
    EXPECT_TRUE(machine.pauses.empty());
    EXPECT_TRUE(machine.files.empty());
}

// A program file that can never be deleted: sixty tries about a second apart, then the
// batch gives up and removes itself, the program file left.
TEST(UninstallBatch, GivesUpAfterSixtyTriesAMinuteLong) {
    FakeMachine machine;
    machine.files = {{kProgramHost, kNeverFree}, {kBatchHost, 0}};
    EXPECT_EQ(RunBatchScript(UninstallerBatch("\r\n"), {kBatch, u"C:\\", {}}, machine.Host()),
              BatchEnd::BatchFileGone);
    EXPECT_EQ(machine.removeCalls[kProgramHost], 60);
    EXPECT_EQ(machine.pauses, std::vector<uint32_t>(59, 1000u));
    EXPECT_EQ(machine.files.count(kProgramHost), 1u);
    EXPECT_EQ(machine.files.count(kBatchHost), 0u);
}

TEST(UninstallBatch, TheCancellationHookEndsALoopThatWindowsWouldRunOn) {
    FakeMachine machine;
    machine.files = {{kProgramHost, kNeverFree}, {kBatchHost, 0}};
    machine.cancelAfter = 3000;
    EXPECT_EQ(RunBatchScript("@echo off\r\n:start\r\ndel /f /q \"C:\\x.exe\"\r\ngoto start",
                             {kBatch, u"C:\\", {}}, machine.Host()),
              BatchEnd::Cancelled);
    EXPECT_GT(machine.removeCalls["/c/x.exe"], 500);
}

// ping's echoes lie a second apart: N echoes wait N - 1 seconds (4 by default).
TEST(UninstallBatch, PingWaitsOneSecondLessThanItsEchoes) {
    FakeMachine machine;
    EXPECT_EQ(RunBatchScript("@echo off\r\nping -n 3 127.0.0.1 >nul\r\nping localhost\r\n"
                             "ping /n 1 -w 500 127.0.0.1",
                             {kBatch, u"C:\\", {}}, machine.Host()),
              BatchEnd::Completed);
    EXPECT_EQ(machine.pauses, (std::vector<uint32_t>{2000, 3000, 0}));
    EXPECT_EQ(machine.console, u"");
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
    {"VariablesAreExpandedEachTimeALineRuns",
     "@echo off\r\nset Name=a b%%c\r\necho [%name%] [%NAME%] [%unset%]\r\nset name=\r\n"
     "echo [%name%]",
     u"[a b%c] [a b%c] []\r\n[]\r\n", BatchEnd::Completed},
    {"SetACountsAndALoopEndsOnIt",
     "@echo off\r\nset /a n=0\r\n:loop\r\nset /a n+=2\r\nif %n% lss 7 goto loop\r\n"
     "set /a n -= 1\r\necho %n%",
     u"7\r\n", BatchEnd::Completed},
    {"ComparisonsOfNumbersAndOfText",
     "@echo off\r\nif 10 gtr 9 echo 1\r\nif 10 geq 10 echo 2\r\nif not 3 equ 3 echo no\r\n"
     "if -2 lss 1 echo 3\r\nif b gtr a echo 4\r\nif /i ABC equ abc echo 5\r\n"
     "if ABC equ abc echo no\r\nif 5 neq 05 echo no\r\nif 5 leq 4 echo no",
     u"1\r\n2\r\n3\r\n4\r\n5\r\n", BatchEnd::Completed},
    {"OutputToNulIsDropped",
     "@echo off\r\ndel \"C:\\missing.txt\" >nul\r\ndel C:\\missing.txt 2>nul\r\n"
     "echo shown\r\necho gone > NUL\r\necho \"a > nul\"",
     u"shown\r\n\"a > nul\"\r\n", BatchEnd::Completed},
    {"ALineTooLongAfterItsExpansionEndsTheBatch",
     "@echo off\r\nset a=0123456789abcdef\r\n:grow\r\nset a=%a%%a%\r\ngoto grow",
     u"The input line is too long.\r\n", BatchEnd::SyntaxError},
    {"SetShowsAndSetAWithoutANumberIsRefused",
     "@echo off\r\nset tries=x\r\nset /a tries+=1\r\nset tr\r\nset none\r\nset /a\r\n"
     "ping 127.0.0.1 -n\r\nping -n 2",
     u"Missing operand.\r\ntries=x\r\nEnvironment variable none not defined\r\n"
     u"The syntax of the command is incorrect.\r\nIP address must be specified.\r\n",
     BatchEnd::Completed},
};

INSTANTIATE_TEST_SUITE_P(Scripts, BatchScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kyt::host
