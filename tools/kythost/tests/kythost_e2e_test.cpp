// The real kythost binary on machines in temporary folders, with a real service program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "tools/kythost/tests/kythost_runner.h"

namespace kyt::kythost::testing {
namespace {

using ::testing::HasSubstr;

constexpr char kService[] = "KytTestSvc";

// Counts line ends, so a last line without one is not counted. The tests use it to hold an error
// to a single line.
int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Gives each test a machine of its own that is already made. The KythostInit tests build theirs by
// hand, because `init` is what they check.
class KythostTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running on a machine that was not made.
    void SetUp() override { ASSERT_EQ(machine_.Run({"init"}).status, 0); }

    // Registers the test service program as kService.
    void CreateService(const std::string& start) {
        const std::string image = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
        // "binPath=" and its value are separate words, as sc.exe takes them. The quotes around the
        // image become part of the stored command, which reads "C:\KytTest\TestSvc.exe" serve
        // KytTestSvc; RegQueryShowsTheServiceKey relies on them.
        Outcome created = machine_.Run({"sc", "create", kService,
                                        "binPath=", "\"" + image + "\" serve " + kService,
                                        "type=", "own", "start=", start});
        ASSERT_EQ(created.status, 0) << created.err;
    }

    KythostMachine machine_;
};

TEST(KythostInit, MakesDrivesCAndDWithAMappedDrive) {
    KythostMachine machine;
    const std::string web = machine.folder() + "/www";
    // The folder must exist before `init`, which refuses a mapping to a missing one with error 3,
    // as the next test shows.
    std::filesystem::create_directories(web);
    Outcome init = machine.Run({"init", "--width", "32", "--map", "d:=" + web});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_TRUE(std::filesystem::is_directory(machine.root() + "/drives/C/Windows/System32"));
    EXPECT_THAT(ReadAll(machine.root() + "/machine"), HasSubstr("width=32"));

    Outcome drives = machine.Run({"drives"});
    ASSERT_EQ(drives.status, 0) << drives.err;
    // The drive was given as "d:" but is listed as "D:", and it lies in the mapped folder itself,
    // not under the machine's drives folder.
    EXPECT_EQ(drives.out, "C:  \\Device\\HarddiskVolume2  " + machine.root() + "/drives/C\n" +
                              "D:  \\Device\\HarddiskVolume3  " + web + "\n");
}

TEST(KythostInit, RefusesBadWordsAndMissingFolders) {
    KythostMachine machine;
    // The cases share one machine folder and run in this order. `drives` can report error 2 only
    // if the refused `init` calls before it left no machine behind. `sc query` without a name
    // gives 87 and not 2, so its words are checked before the machine is loaded.
    struct Case {
        std::vector<std::string> args;
        const char* code;
    } cases[] = {
        {{"init", "--width", "16"}, "error 87"},
        {{"init", "--map", "D:"}, "error 87"},
        {{"init", "--map", "D:=" + machine.folder() + "/none"}, "error 3"},
        {{"frobnicate"}, "error 87"},
        {{"drives"}, "error 2"},  // no machine was made
        {{"sc", "query"}, "error 87"},
    };
    for (const Case& c : cases) {
        Outcome outcome = machine.Run(c.args);
        EXPECT_EQ(outcome.status, 1) << c.args[0];
        EXPECT_THAT(outcome.err, HasSubstr(c.code)) << c.args[0];
        EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
    }
}

TEST_F(KythostTest, QueryOfAMissingServiceNames1060) {
    Outcome query = machine_.Run({"sc", "query", "NoSuch"});
    EXPECT_EQ(query.status, 1);
    // A failed query prints nothing on standard output; the whole report is the one line on
    // standard error.
    EXPECT_EQ(query.out, "");
    EXPECT_THAT(query.err, HasSubstr("error 1060"));
    EXPECT_EQ(LineCount(query.err), 1);
}

TEST_F(KythostTest, StartsQueriesStopsAndDeletesAService) {
    CreateService("demand");
    EXPECT_THAT(machine_.Run({"sc", "query", kService}).out,
                HasSubstr("STATE              : 1  STOPPED"));

    Outcome start = machine_.Run({"sc", "start", kService});
    ASSERT_EQ(start.status, 0) << start.err;
    Outcome query = machine_.Run({"sc", "query", "kyttestsvc"});  // any letter case
    // The type is shown in hexadecimal, so 10 stands for 16.
    EXPECT_THAT(query.out, HasSubstr("TYPE               : 10  WIN32_OWN_PROCESS"));
    EXPECT_THAT(query.out, HasSubstr("STATE              : 4  RUNNING"));
    EXPECT_THAT(query.out, HasSubstr("(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)"));

    // A second start of a running service must fail with 1056 and not start another process.
    Outcome again = machine_.Run({"sc", "start", kService});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("error 1056"));

    ASSERT_EQ(machine_.Run({"sc", "stop", kService}).status, 0);
    // The service may still be ending when `sc stop` returns. Without this wait the second stop
    // could meet a service that is not yet stopped and give another error than 1062.
    EXPECT_TRUE(machine_.WaitForState(kService, "1  STOPPED"));
    Outcome stopped = machine_.Run({"sc", "stop", kService});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_THAT(stopped.err, HasSubstr("error 1062"));

    Outcome deleted = machine_.Run({"sc", "delete", kService});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "[SC] DeleteService SUCCESS\n");
    // Deleting takes the name away at once, since the service is already stopped: the query fails
    // as for one that never existed.
    EXPECT_THAT(machine_.Run({"sc", "query", kService}).err, HasSubstr("error 1060"));
}

TEST_F(KythostTest, RegQueryShowsTheServiceKey) {
    // The word "auto" is stored as the number 2, which the Start value below shows.
    CreateService("auto");
    Outcome reg = machine_.Run(
        {"reg", "query", std::string("HKLM\\SYSTEM\\CurrentControlSet\\Services\\") + kService});
    ASSERT_EQ(reg.status, 0) << reg.err;
    EXPECT_THAT(reg.out,
                HasSubstr("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KytTestSvc"));
    // The command is kept with its quotes and as an expandable string, not as plain REG_SZ.
    EXPECT_THAT(reg.out,
                HasSubstr("ImagePath    REG_EXPAND_SZ    \"C:\\KytTest\\TestSvc.exe\" serve"));
    EXPECT_THAT(reg.out, HasSubstr("Start    REG_DWORD    0x2"));

    Outcome missing = machine_.Run({"reg", "query", "HKLM\\SOFTWARE\\NoSuchKey"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("error 2"));
}

TEST_F(KythostTest, DbgViewShowsTheTracesOfARealProgram) {
    CreateService("demand");
    ASSERT_EQ(machine_.Run({"sc", "start", kService}).status, 0);
    ASSERT_EQ(machine_.Run({"sc", "stop", kService}).status, 0);
    // `dbgview` without --follow reads the file once, so the service must have finished its last
    // trace before that.
    ASSERT_TRUE(machine_.WaitForState(kService, "1  STOPPED"));
    Outcome view = machine_.Run({"dbgview"});
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_THAT(view.out, HasSubstr("TestSvc.exe       W  test service KytTestSvc running\n"));
    // Control 1 is the stop request from `sc stop`; a machine shutdown sends 5, as the boot test
    // below checks.
    EXPECT_THAT(view.out, HasSubstr("W  test service KytTestSvc control 1\n"));
}

// Polls a file until it holds `text` (five seconds at most).
bool FileShows(const std::string& path, const std::string& text) {
    // The file is read anew on each try, so text that the background process adds in between is
    // found.
    for (int i = 0; i < 100; ++i) {
        if (ReadAll(path).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Ends a background kythost when the test ends, however it ends.
struct Background {
    explicit Background(pid_t started) : pid(started) {}
    ~Background() {
        // A failed start may leave no positive pid, and kill with 0 or -1 would signal the whole
        // process group or every process it may reach. The waitpid after the signal reaps the
        // child, so no zombie stays.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same pid a second time.
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    pid_t pid;
};

TEST_F(KythostTest, DbgViewFollowPrintsWhatComesLater) {
    CreateService("demand");
    ASSERT_EQ(machine_.Run({"sc", "start", kService}).status, 0);
    const std::string out = machine_.folder() + "/follow.txt";
    // The service is started before the follower, so the first check covers records that were
    // already there and the one after the stop covers a record added while following.
    const Background follower(machine_.Spawn({"dbgview", "--follow"}, out));
    ASSERT_GT(follower.pid, 0);
    EXPECT_TRUE(FileShows(out, "W  test service KytTestSvc running\n"));
    ASSERT_EQ(machine_.Run({"sc", "stop", kService}).status, 0);
    EXPECT_TRUE(FileShows(out, "W  test service KytTestSvc control 1\n")) << ReadAll(out);
}

TEST_F(KythostTest, EventLogShowsWhatProgramsReportAndFollowsIt) {
    const std::string image = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
    // A log without records is no error: the status is 0 and the output empty.
    Outcome empty = machine_.Run({"eventlog"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    // The text holds a real tab, backslashes and Chinese characters. In the output the tab must
    // come back as the two characters \t while the rest stays as it is, so the event still fills
    // one line.
    ASSERT_EQ(machine_.Run({"run", image, "event", "1001", "D:\\网站\\a b\tc"}).status, 0);
    Outcome view = machine_.Run({"eventlog"});
    ASSERT_EQ(view.status, 0) << view.err;
    ASSERT_EQ(LineCount(view.out), 1) << view.out;
    // TIME  PID  PROGRAM  LEVEL  SOURCE  ID, then the strings after tabs.
    EXPECT_THAT(
        view.out,
        HasSubstr("  TestSvc.exe       Warning      KytTest  1001\ttext=D:\\网站\\a b\\tc\n"));

    const std::string out = machine_.folder() + "/follow.txt";
    const Background follower(machine_.Spawn({"eventlog", "--follow"}, out));
    ASSERT_GT(follower.pid, 0);
    // Seeing the old event first proves that the follower has done its first reading, so event
    // 1002 is one that it must pick up later.
    EXPECT_TRUE(FileShows(out, "KytTest  1001\t"));
    ASSERT_EQ(machine_.Run({"run", image, "event", "1002", "later"}).status, 0);
    EXPECT_TRUE(FileShows(out, "KytTest  1002\ttext=later\n")) << ReadAll(out);
    EXPECT_EQ(machine_.Run({"eventlog", "--bogus"}).status, 1);
}

TEST_F(KythostTest, ScCreateRefusesAnIncompleteCommand) {
    // The cases are no binPath= at all, binPath= without a value, and a start word that does not
    // exist.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"sc", "create", kService},
          {"sc", "create", kService, "binPath="},
          {"sc", "create", kService, "binPath=", "x", "start=", "soon"}}) {
        Outcome created = machine_.Run(args);
        EXPECT_EQ(created.status, 1) << args.size();
        EXPECT_THAT(created.err, HasSubstr("error 87"));
    }
    // A refused command must leave no half-made service under the name.
    EXPECT_THAT(machine_.Run({"sc", "query", kService}).err, HasSubstr("error 1060"));
}

TEST_F(KythostTest, AutoStartServicesSurviveShutdownAndBoot) {
    CreateService("auto");
    Outcome boot = machine_.Run({"boot"});
    ASSERT_EQ(boot.status, 0) << boot.err;
    EXPECT_THAT(boot.out, HasSubstr("KytTestSvc  running"));
    EXPECT_TRUE(machine_.WaitForState(kService, "4  RUNNING"));

    Outcome shutdown = machine_.Run({"shutdown"});
    ASSERT_EQ(shutdown.status, 0) << shutdown.err;
    EXPECT_THAT(shutdown.out, HasSubstr("KytTestSvc  stopped"));
    // There is no wait here, unlike after `sc stop`: `shutdown` returns only once the service is
    // stopped.
    EXPECT_THAT(machine_.Run({"sc", "query", kService}).out, HasSubstr("1  STOPPED"));
    EXPECT_THAT(machine_.Run({"dbgview"}).out, HasSubstr("test service KytTestSvc control 5"));

    // The second boot shows that the service and its start type outlast a shutdown.
    ASSERT_EQ(machine_.Run({"boot"}).status, 0);
    EXPECT_TRUE(machine_.WaitForState(kService, "4  RUNNING"));
}

TEST_F(KythostTest, RunShowsABoxAnsweredFromTheQueue) {
    const std::string program = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
    // Two kinds of answer are queued together. "no" is kept as the button number 7, the folder as
    // a path.
    ASSERT_EQ(machine_.Run({"answer", "no", "folder=C:\\x"}).status, 0);
    Outcome queued = machine_.Run({"answer"});
    EXPECT_EQ(queued.out, "box     7\nfolder  C:\\x\n");

    Outcome run = machine_.Run({"run", program, "box", "你好"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The program ends with the number of the button it was given. `run` prints that code, while
    // its own status stays 0 because the program did start.
    EXPECT_EQ(run.out, "exit code 7\n");
    Outcome boxes = machine_.Run({"boxes"});
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    EXPECT_THAT(boxes.out, HasSubstr("TestSvc.exe  0x00000004  7 no  queue  KytTest  你好\n"));
    EXPECT_EQ(machine_.Run({"answer"}).out, "folder  C:\\x\n");  // the box took only its own
}

TEST_F(KythostTest, AnswerRefusesAnUnknownWordAndQueuesNothing) {
    // The good word comes before the bad one, so an empty queue afterwards shows that all words
    // are checked before the first is queued.
    Outcome answer = machine_.Run({"answer", "yes", "perhaps"});
    EXPECT_EQ(answer.status, 1);
    EXPECT_THAT(answer.err, HasSubstr("error 87"));
    EXPECT_EQ(machine_.Run({"answer"}).out, "");
}

TEST_F(KythostTest, RunOfAMissingProgramNamesTheError) {
    // The drive and folder exist and only the program is missing, hence error 2 and not 3.
    Outcome run = machine_.Run({"run", "C:\\Windows\\NoSuch.exe"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("error 2"));
}

}  // namespace
}  // namespace kyt::kythost::testing
