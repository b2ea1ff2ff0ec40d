// kythost as a tool: a program's console and boxes at the caller's terminal, the answer
// queue, registry and service settings changed without editing files, a --no-admin machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/kythost/tests/kythost_runner.h"

namespace kyt::kythost::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives kythost one command at a time and checks its exit code, its captured text and the files
// it leaves in the machine's folder. Each test gets a fresh machine that SetUp has initialised, so
// tests share no state, while commands within one test build on each other. Put places files on
// drive C: from the host side, and Query reads a registry key back through `reg query` to confirm
// what another command changed. Terminal stands in for a person at the keyboard, and
// CommandLinesNaming looks through /proc for processes of this machine. The last test makes its
// own machine because it needs a different `init`.
class KythostToolTest : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running on a machine that was never made.
    void SetUp() override { ASSERT_EQ(machine_.Run({"init"}).status, 0); }

    std::string Put(const std::string& relative, const std::string& content) const {
        const std::string path = machine_.root() + "/drives/C/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the next command runs. Binary mode keeps the \r\n of batch files as written.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Returns stdout alone. Tests that expect a missing key call Run themselves and look at
    // stderr.
    std::string Query(const std::string& key) const {
        return machine_.Run({"reg", "query", key}).out;
    }

    KythostMachine machine_;
};

TEST_F(KythostToolTest, RunShowsTheConsoleOfABatchFileUnlessQuiet) {
    Put("t/hello.bat", "@echo hello from the batch\r\n@echo second line\r\n");
    Outcome shown = machine_.Run({"run", "C:\\t\\hello.bat"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The batch file's lines end in \r\n as its console wrote them, while kythost's own closing
    // line ends in a plain \n.
    EXPECT_THAT(shown.out, HasSubstr("hello from the batch\r\nsecond line\r\n"));
    EXPECT_THAT(shown.out, EndsWith("exit code 0\n"));  // after the program's output

    Outcome quiet = machine_.Run({"run", "--quiet", "C:\\t\\hello.bat"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "exit code 0\n");

    // As with `start`, a program not waited for keeps its own console.
    Outcome started = machine_.Run({"run", "--no-wait", "C:\\t\\hello.bat"});
    ASSERT_EQ(started.status, 0) << started.err;
    // This must hold before the substr below, which throws if the text is shorter than 11
    // characters.
    ASSERT_THAT(started.out, ::testing::StartsWith("process id "));
    // The prefix "process id " has 11 characters and the line break is one more. For "process id
    // 4242\n", 16 characters long, this takes 4 characters from position 11, giving /proc/4242.
    const std::string proc = "/proc/" + started.out.substr(11, started.out.size() - 12);
    // The batch file may still be running, so wait up to about five seconds for its process to go
    // before looking at the output again.
    for (int i = 0; i < 100 && std::filesystem::exists(proc); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // out.txt still belongs to the run above, since no command came in between. If the program had
    // written to the caller's stdout, the file would now hold more than the process id line.
    EXPECT_EQ(ReadAll(machine_.folder() + "/out.txt"), started.out);
}

// A pseudo-terminal as kythost's input, with the person's answer already typed.
class Terminal {
  public:
    // Leaves the name empty if any step fails, which the test checks. The other side can't be
    // opened until grantpt and unlockpt have succeeded, and O_NOCTTY keeps the terminal from
    // becoming the test's controlling one.
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            name_ = ptsname(master_);
        }
    }
    // Closing the master hangs up the terminal, so the object has to live until the program
    // reading from it has ended.
    ~Terminal() {
        if (master_ >= 0) {
            close(master_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    const std::string& name() const { return name_; }
    // The text waits in the terminal's input queue until someone reads it. It needs a closing \n,
    // because a terminal in its default mode hands over whole lines. A failed or short write gives
    // false.
    bool Type(const std::string& text) const {
        return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

  private:
    int master_ = -1;
    std::string name_;
};

TEST_F(KythostToolTest, ABoxOfARunProgramAsksAtTheCallersTerminal) {
    const std::string program = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
    Terminal terminal;
    ASSERT_FALSE(terminal.name().empty());
    // Typed before the program starts, as Run blocks until kythost ends and leaves no moment to
    // answer later.
    ASSERT_TRUE(terminal.Type("no\n"));  // yes is the default button
    Outcome run = machine_.RunWords({"--root", machine_.root(), "run", program, "box", "ask"},
                                    terminal.name());
    // The status is that of kythost, which is 0 although the program itself ended with 7. The
    // program's code appears in the printed line.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "exit code 7\n");
    // The box is also on record with its answer, 7 for no, and with the terminal as the place the
    // answer came from.
    EXPECT_THAT(machine_.Run({"boxes"}).out, HasSubstr("7 no  terminal  KytTest  ask"));
}

// The command lines of the live processes that name this machine's root.
std::vector<std::string> CommandLinesNaming(const std::string& root) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries of /proc that are not processes have no cmdline, and a process may end during
        // the loop. Both give an empty line, which doesn't match the root.
        std::string line = ReadAll(entry.path().string() + "/cmdline");
        // Arguments in cmdline are separated by zero bytes. Spaces make the line readable in a
        // failure message.
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(root) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(KythostToolTest, ScStartLeavesNoKythostBehind) {
    // The image path is quoted inside the binPath= value, so the words after it are arguments:
    // "C:\KytTest\TestSvc.exe" serve KytTestSvc.
    const std::string image = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
    ASSERT_EQ(
        machine_
            .Run({"sc", "create", "KytTestSvc", "binPath=", "\"" + image + "\" serve KytTestSvc"})
            .status,
        0);
    Outcome start = machine_.Run({"sc", "start", "KytTestSvc"});
    ASSERT_EQ(start.status, 0) << start.err;
    EXPECT_THAT(start.out, HasSubstr("4  RUNNING"));
    // The service's own process may name the root as well, so the check is that none of the lines
    // found holds the path of the kythost binary.
    for (const std::string& line : CommandLinesNaming(machine_.root())) {
        EXPECT_THAT(line, Not(HasSubstr(KYTHOST_PATH))) << line;
    }
    ASSERT_EQ(machine_.Run({"sc", "stop", "KytTestSvc"}).status, 0);
}

TEST_F(KythostToolTest, AnswerListsClearsAndAppendsToAHandWrittenQueue) {
    // Written as a person might: a tab between the fields, a \r\n after the first line and no line
    // break after the last. The append must start a new line, or the new entry would run into "box
    // 2".
    std::ofstream(machine_.root() + "/msgbox/answers", std::ios::binary) << "box\t6\r\nbox\t2";
    ASSERT_EQ(machine_.Run({"answer", "no"}).status, 0);
    // The listing shows the old entries first and in order, with `no` added at the end as 7.
    EXPECT_EQ(machine_.Run({"answer"}).out, "box  6\nbox  2\nbox  7\n");

    ASSERT_EQ(machine_.Run({"answer", "--clear"}).status, 0);
    EXPECT_EQ(machine_.Run({"answer"}).out, "");
    // `yes` is stored as 6, and nothing from before the clear comes back.
    ASSERT_EQ(machine_.Run({"answer", "yes"}).status, 0);
    EXPECT_EQ(machine_.Run({"answer"}).out, "box  6\n");
}

TEST_F(KythostToolTest, RegAddAndDeleteChangeTheRegistry) {
    const std::string key = "HKLM\\SOFTWARE\\Kyt";
    // Each row holds the words that follow the key in `reg add` and the line that `reg query` must
    // then show. The output has its own spelling: 0x1F comes back as 0x1f and 00ff as 00FF. A row
    // without /t becomes a REG_SZ, and the \0 between list items is a backslash and a zero, not a
    // zero byte.
    const struct {
        std::vector<std::string> words;
        const char* shown;
    } values[] = {
        {{"/v", "Port", "/t", "REG_DWORD", "/d", "0x1F"}, "Port    REG_DWORD    0x1f"},
        {{"/v", "Name", "/d", "网站"}, "Name    REG_SZ    网站"},
        {{"/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, "List    REG_MULTI_SZ    a\\0b"},
        {{"/v", "Raw", "/t", "REG_BINARY", "/d", "00ff"}, "Raw    REG_BINARY    00FF"},
    };
    for (const auto& v : values) {
        std::vector<std::string> args = {"reg", "add", key};
        args.insert(args.end(), v.words.begin(), v.words.end());
        Outcome added = machine_.Run(args);
        ASSERT_EQ(added.status, 0) << added.err;
        EXPECT_EQ(added.out, "The operation completed successfully.\n");
        EXPECT_THAT(Query(key), HasSubstr(v.shown));
    }
    // "ten" is not a number, so the command fails with 87, the Windows code for an invalid
    // parameter.
    Outcome bad = machine_.Run({"reg", "add", key, "/v", "X", "/t", "REG_DWORD", "/d", "ten"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("error 87"));

    ASSERT_EQ(machine_.Run({"reg", "delete", key, "/v", "Port", "/f"}).status, 0);
    EXPECT_THAT(Query(key), Not(HasSubstr("Port")));
    // The subkey is there to show that /va removes the values of a key and leaves the keys below
    // it.
    ASSERT_EQ(machine_.Run({"reg", "add", key + "\\Sub"}).status, 0);
    ASSERT_EQ(machine_.Run({"reg", "delete", key, "/va"}).status, 0);
    // Each value line carries its type, so a listing without "REG_" has no values left.
    EXPECT_THAT(Query(key), Not(HasSubstr("REG_")));
    EXPECT_THAT(Query(key), HasSubstr("Kyt\\Sub"));
    // The key still has its subkey here and is deleted all the same. After that both query and
    // delete report 2, the Windows code for something not found.
    ASSERT_EQ(machine_.Run({"reg", "delete", key}).status, 0);
    EXPECT_THAT(machine_.Run({"reg", "query", key}).err, HasSubstr("error 2"));
    EXPECT_THAT(machine_.Run({"reg", "delete", key}).err, HasSubstr("error 2"));
}

TEST_F(KythostToolTest, ScFailureAndConfigChangeAService) {
    const std::string image = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
    ASSERT_EQ(machine_.Run({"sc", "create", "KytTestSvc", "binPath=", image}).status, 0);
    const std::string key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KytTestSvc";

    Outcome failure = machine_.Run(
        {"sc", "failure", "KytTestSvc", "reset=", "60", "actions=", "restart/1000/restart/2000"});
    ASSERT_EQ(failure.status, 0) << failure.err;
    EXPECT_EQ(failure.out, "[SC] ChangeServiceConfig2 SUCCESS\n");
    // Reset 60 s, two restarts after 1,000 and 2,000 ms.
    EXPECT_THAT(Query(key), HasSubstr("FailureActions    REG_BINARY    3C000000000000000000000002"
                                      "00000014000000"
                                      "01000000E803000001000000D0070000"));

    Outcome config =
        machine_.Run({"sc", "config", "KytTestSvc", "start=", "auto", "DisplayName=", "Kyt Test"});
    ASSERT_EQ(config.status, 0) << config.err;
    EXPECT_EQ(config.out, "[SC] ChangeServiceConfig SUCCESS\n");
    // `auto` is stored as start type 2.
    EXPECT_THAT(Query(key), HasSubstr("Start    REG_DWORD    0x2"));
    EXPECT_THAT(Query(key), HasSubstr("DisplayName    REG_SZ    Kyt Test"));

    // Each row has at least four words, because the failure message below prints the third and
    // fourth.
    const std::vector<std::string> refused[] = {
        {"sc", "config", "NoSuch", "start=", "auto"},
        {"sc", "config", "KytTestSvc", "start=", "soon"},
        {"sc", "failure", "KytTestSvc", "actions=", "restart/1000"},  // no reset=
    };
    for (const auto& args : refused) {
        EXPECT_EQ(machine_.Run(args).status, 1) << args[2] << " " << args[3];
    }
    EXPECT_THAT(machine_.Run(refused[0]).err, HasSubstr("error 1060"));

    // A dependency through which the service would wait for itself, as Windows refuses it.
    ASSERT_EQ(machine_.Run({"sc", "create", "KytOther", "binPath=", image, "depend=", "KytTestSvc"})
                  .status,
              0);
    // Three ways into a cycle: through KytOther, which already depends on this service, through
    // the service's own name in other letter case, and through the second name of a list split at
    // the slash.
    for (const char* depend : {"KytOther", "kyttestsvc", "Tcpip/KytOther"}) {
        Outcome cycle = machine_.Run({"sc", "config", "KytTestSvc", "depend=", depend});
        EXPECT_EQ(cycle.status, 1) << depend;
        EXPECT_THAT(cycle.err, HasSubstr("error 1059: Circular service dependency")) << depend;
    }
    // The refused changes must leave no trace, so the value doesn't exist until the accepted one
    // below.
    EXPECT_THAT(Query(key), Not(HasSubstr("DependOnService")));
    EXPECT_EQ(machine_.Run({"sc", "config", "KytTestSvc", "depend=", "Tcpip"}).status, 0);
    EXPECT_THAT(Query(key), HasSubstr("DependOnService    REG_MULTI_SZ    Tcpip"));
}

TEST_F(KythostToolTest, CreateRefusesALineBreakInANameAndADependencyCycle) {
    const std::string image = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
    // The \n is a real line break inside the name. 123 is the Windows code for a name with invalid
    // syntax.
    Outcome broken = machine_.Run({"sc", "create", "Kyt\nTest", "binPath=", image});
    EXPECT_EQ(broken.status, 1);
    EXPECT_THAT(broken.err, HasSubstr("error 123"));

    // A service that waits for itself, directly or through one made before it.
    ASSERT_EQ(machine_.Run({"sc", "create", "KytFirst", "binPath=", image, "depend=", "KytSecond"})
                  .status,
              0);
    // KytFirst was accepted while the KytSecond it depends on did not exist yet, so the cycle can
    // first be seen when KytSecond is created. The first round is the direct case, the second goes
    // through KytFirst.
    for (const char* depend : {"KytSecond", "KytFirst"}) {
        Outcome cycle =
            machine_.Run({"sc", "create", "KytSecond", "binPath=", image, "depend=", depend});
        EXPECT_EQ(cycle.status, 1) << depend;
        EXPECT_THAT(cycle.err, HasSubstr("error 1059")) << depend;
    }
    // A refused create leaves no half-made service, and the same name is free for the create
    // without a dependency below.
    EXPECT_EQ(machine_.Run({"sc", "query", "KytSecond"}).status, 1);
    EXPECT_EQ(machine_.Run({"sc", "create", "KytSecond", "binPath=", image}).status, 0);
}

TEST_F(KythostToolTest, SetChangesMachineSettingsAndKeepsTheOtherLines) {
    // A comment and a key outside the ones set here, appended by hand, show whether `set` rewrites
    // the file without dropping lines.
    std::ofstream(machine_.root() + "/machine", std::ios::app) << "# kept\nnewer=key\n";
    // The first setting is valid and the second is not. The whole command is refused, so elevation
    // must still read `allow` afterwards.
    Outcome refused = machine_.Run({"set", "elevation=refuse", "admin=yes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("error 87: 'admin=yes'"));
    EXPECT_THAT(machine_.Run({"set"}).out, HasSubstr("elevation=allow\n"));  // nothing changed

    ASSERT_EQ(machine_.Run({"set", "elevation=refuse", "codepage=1252"}).status, 0);
    EXPECT_THAT(machine_.Run({"set"}).out, HasSubstr("codepage=1252\nadmin=1\nelevation=refuse\n"));
    const std::string settings = ReadAll(machine_.root() + "/machine");
    EXPECT_THAT(settings, HasSubstr("# kept\nnewer=key\n"));
    // This test never sets a drive, so the line comes from `init` and has to survive the rewrite
    // too.
    EXPECT_THAT(settings, HasSubstr("drive=D:|"));
    ASSERT_EQ(machine_.Run({"set", "user=web"}).status, 0);
    // Changing the user also creates that user's folders on drive C:.
    EXPECT_TRUE(std::filesystem::is_directory(machine_.root() + "/drives/C/Users/web/Desktop"));
    for (const char* bad : {"user=a/b", "width=16", "drive=E:|/tmp|\\Device\\X", "windows="}) {
        EXPECT_EQ(machine_.Run({"set", bad}).status, 1) << bad;
    }
}

// Doesn't use the fixture, whose SetUp would have made a machine with administrator rights.
TEST(KythostNoAdmin, ExplainsItsAccessDenied) {
    KythostMachine machine;
    ASSERT_EQ(machine.Run({"init", "--no-admin"}).status, 0);
    // The first element names its type so that the braced list has an element type. The second is
    // then converted to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"sc", "create", "KytTestSvc", "binPath=", "C:\\x.exe"},
          {"reg", "add", "HKLM\\SOFTWARE\\Kyt", "/v", "X", "/d", "1"}}) {
        Outcome refused = machine.Run(args);
        EXPECT_EQ(refused.status, 1) << args[0];
        EXPECT_THAT(refused.err, HasSubstr("error 5: Access is denied. (this machine was made "
                                           "with --no-admin"))
            << args[0];
    }
    // HKCU belongs to the user, so writing there works without administrator rights, unlike HKLM
    // above.
    EXPECT_EQ(machine.Run({"reg", "add", "HKCU\\Software\\Kyt", "/v", "X", "/d", "1"}).status, 0);
}

}  // namespace
}  // namespace kyt::kythost::testing
