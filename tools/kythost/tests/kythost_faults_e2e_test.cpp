// kythost on machines that are damaged or misused: a broken registry, a user the machine
// keeps out, a lost service record, processes killed under the manager, a debugger channel
// made again while it is followed. Real binaries, real processes, real files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/tests/program_copy.h"
#include "tools/kythost/tests/kythost_runner.h"

namespace kyt::kythost::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Damages a machine from outside, by editing its files, signalling its processes or running as
// another user, and then checks what ordinary kythost commands report and leave behind. The
// service records under run/scm supply a pid and start time for each process, with which Lives
// tells whether that same process still runs. WaitUntil covers the delay between a signal or a
// write and its effect. Most tests start a service first, since the damage has to meet a running
// one.
constexpr char kService[] = "KytTestSvc";
// Serves as both user and group id in RunAsNobody. The machine must belong to a different user, or
// access would not be denied.
constexpr uid_t kNobody = 65534;

int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A process named in a service record: "supervisor PID START" or "process PID START".
struct RecordedProcess {
    // Stays 0 when the record has no matching line, which Lives treats as ended.
    pid_t pid = 0;
    // Kept beside the pid because the system can give a pid to a new process.
    unsigned long long startTime = 0;
};

// Picks the line whose first word is exactly the given one: with "process", the line "process 812
// 55012" gives pid 812 and start time 55012. Other lines are passed over, and if several match,
// the last one wins.
RecordedProcess FromRecord(const std::string& record, const std::string& word) {
    std::istringstream lines(record);
    std::string line;
    RecordedProcess process;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string first;
        if (in >> first && first == word) {
            in >> process.pid >> process.startTime;
        }
    }
    return process;
}

// True while the process of that pid and start time lives (a zombie counts as ended).
bool Lives(const RecordedProcess& process) {
    std::istringstream stat(ReadAll("/proc/" + std::to_string(process.pid) + "/stat"));
    std::string text = stat.str();
    // The program name stands in parentheses and may itself hold spaces or a closing one, so only
    // the last ) surely ends it. No ) at all means there was nothing to read, as when the process
    // is gone.
    const std::size_t close = text.rfind(')');
    if (process.pid <= 0 || close == std::string::npos) {
        return false;
    }
    // Skips the ) and the space after it, so values[0] is field 3. Field 22 is then at index 22 -
    // 3 = 19, which needs at least 20 values.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) {
        values.push_back(field);
    }
    // state is field 3 of stat, starttime field 22.
    return values.size() > 19 && values[0] != "Z" &&
           values[19] == std::to_string(process.startTime);
}

// Tries up to 200 times, 25 ms apart, so about five seconds plus the time done() takes. done()
// runs repeatedly and must bear that.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

class KythostFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(machine_.Run({"init"}).status, 0); }

    void CreateService(const std::string& start) {
        const std::string image = machine_.InstallProgram(KYT_TEST_SERVICE, "TestSvc.exe");
        Outcome created = machine_.Run({"sc", "create", kService,
                                        "binPath=", "\"" + image + "\" serve " + kService,
                                        "type=", "own", "start=", start});
        ASSERT_EQ(created.status, 0) << created.err;
    }

    // Creates the service as well as starting it, so a test calls either this or CreateService,
    // not both.
    void StartService() {
        CreateService("auto");
        Outcome started = machine_.Run({"sc", "start", kService});
        ASSERT_EQ(started.status, 0) << started.err;
    }

    // The one service record of the machine (there is one service).
    std::string RecordPath() const {
        // Takes the first .rec file in a directory order that is not fixed, so the result is
        // definite only while there is one service. Empty when there is none.
        for (const fs::directory_entry& entry :
             fs::directory_iterator(machine_.root() + "/run/scm")) {
            if (entry.path().extension() == ".rec") {
                return entry.path().string();
            }
        }
        return {};
    }

    // Goes by the file name alone and does not try to connect, so a socket left behind by a dead
    // process is counted too.
    std::vector<std::string> ControlSockets() const {
        std::vector<std::string> sockets;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(machine_.root() + "/run/scm")) {
            if (entry.path().extension() == ".ctl") {
                sockets.push_back(entry.path().filename().string());
            }
        }
        return sockets;
    }

    // `kythost` (a copy that nobody can run) as the user "nobody", who does not own the
    // machine.
    Outcome RunAsNobody(const std::string& kythost, const std::vector<std::string>& args) const {
        std::vector<std::string> words = {kythost, "--root", machine_.root()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string out = machine_.folder() + "/nobody.out";
        const std::string err = machine_.folder() + "/nobody.err";
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Outcome outcome;
        const pid_t child = fork();
        if (child == 0) {
            dup2(outFd, 1);
            dup2(errFd, 2);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(99);
            }
            execv(argv[0], argv.data());
            _exit(98);
        }
        close(outFd);
        close(errFd);
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child) {
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        outcome.out = ReadAll(out);
        outcome.err = ReadAll(err);
        return outcome;
    }

    KythostMachine machine_;
};

TEST_F(KythostFaultsTest, EveryCommandOnADamagedRegistryReports1015) {
    CreateService("auto");
    const std::string file = machine_.root() + "/registry.dat";
    std::string text = ReadAll(file);
    ASSERT_GT(text.size(), 100u);
    // Flips one bit of the middle byte and leaves the length as it was.
    text[text.size() / 2] ^= 0x01;  // the checksum no longer holds
    // The temporary stream closes at the end of this statement, so the next command finds all the
    // bytes in the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"sc", "query", kService},
                                               {"sc", "start", kService},
                                               {"sc", "stop", kService},
                                               {"sc", "delete", kService},
                                               {"sc", "create", "Other", "binPath=", "C:\\x.exe"},
                                               {"reg", "query", "HKLM\\SYSTEM"},
                                               {"boot"},
                                               {"shutdown"}}) {
        Outcome outcome = machine_.Run(args);
        // For a one-word command 1 % 1 is 0, so the word is printed twice instead of reading past
        // the end; longer commands show their second word.
        EXPECT_EQ(outcome.status, 1) << args[0] << " " << args[1 % args.size()];
        EXPECT_THAT(outcome.err, HasSubstr("error 1015: The registry is corrupted."))
            << args[0] << " " << args[1 % args.size()];
        EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(ReadAll(file), text);  // refused, never rewritten
}

TEST_F(KythostFaultsTest, AUserOtherThanTheOwnerIsDeniedAccess) {
    StartService();
    ASSERT_EQ(chmod(machine_.folder().c_str(), 0755), 0);
    const kyt::testing::ProgramCopy kythost(KYTHOST_PATH);
    ASSERT_FALSE(kythost.path().empty());

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"sc", "query", kService},
                                               {"sc", "stop", kService},
                                               {"sc", "start", kService},
                                               {"sc", "delete", kService},
                                               {"sc", "create", "Other", "binPath=", "C:\\x.exe"},
                                               {"boot"},
                                               {"shutdown"}}) {
        Outcome outcome = RunAsNobody(kythost.path(), args);
        EXPECT_EQ(outcome.status, 1) << args[0] << " " << args[1 % args.size()];
        EXPECT_THAT(outcome.err, HasSubstr("error 5: Access is denied."))
            << args[0] << " " << args[1 % args.size()];
        EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    // Nothing of it reached the service.
    EXPECT_THAT(machine_.Run({"sc", "query", kService}).out, HasSubstr("4  RUNNING"));
}

// A record that is damaged or gone leaves the service found by its processes.
class KythostLostRecordTest : public KythostFaultsTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(KythostLostRecordTest, TheRunningServiceIsNeitherStartedTwiceNorLeftRunning) {
    StartService();
    const std::string record = RecordPath();
    // Read before the record is spoiled, because afterwards the file can no longer name the
    // process.
    const RecordedProcess program = FromRecord(ReadAll(record), "process");
    ASSERT_TRUE(Lives(program));
    // True overwrites the record with text that does not parse, false removes it; the expectations
    // below are the same for both.
    if (GetParam()) {
        std::ofstream(record, std::ios::trunc) << "generation 1\nstatus garbage\n";
    } else {
        ASSERT_TRUE(fs::remove(record));
    }

    EXPECT_THAT(machine_.Run({"sc", "query", kService}).out, HasSubstr("4  RUNNING"));
    Outcome again = machine_.Run({"sc", "start", kService});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("error 1056"));
    Outcome shutdown = machine_.Run({"shutdown"});
    EXPECT_EQ(shutdown.status, 0) << shutdown.err;
    EXPECT_THAT(shutdown.out, HasSubstr("KytTestSvc  stopped"));
    // The pid was noted at the start, so this shows that shutdown ended the original process.
    EXPECT_TRUE(WaitUntil([&] { return !Lives(program); }));
    const std::string traces = machine_.Run({"dbgview"}).out;
    EXPECT_EQ(LineCount(traces), 2) << traces;  // one run, one shutdown control
    EXPECT_THAT(traces, HasSubstr("test service KytTestSvc control 5"));
}

INSTANTIATE_TEST_SUITE_P(DamagedOrMissing, KythostLostRecordTest, ::testing::Bool());

TEST_F(KythostFaultsTest, TheSocketOfAKilledRunGoesWithIt) {
    StartService();
    const std::string record = ReadAll(RecordPath());
    ASSERT_EQ(ControlSockets().size(), 1u);
    const RecordedProcess supervisor = FromRecord(record, "supervisor");
    const RecordedProcess program = FromRecord(record, "process");
    ASSERT_EQ(kill(supervisor.pid, SIGKILL), 0);  // first, so nobody records the end
    // kill only sends the signal. Were the program killed before the supervisor is gone, the
    // supervisor could still record its end.
    ASSERT_TRUE(WaitUntil([&] { return !Lives(supervisor); }));
    ASSERT_EQ(kill(program.pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Lives(program); }));
    // Nothing has tidied up yet; it is the query below that notices the dead run and removes its
    // socket.
    EXPECT_EQ(ControlSockets().size(), 1u);

    EXPECT_THAT(machine_.Run({"sc", "query", kService}).out, HasSubstr("1  STOPPED"));
    EXPECT_TRUE(ControlSockets().empty());
    ASSERT_EQ(machine_.Run({"sc", "start", kService}).status, 0);
    // The new run has a socket of its own and no old one beside it.
    EXPECT_EQ(ControlSockets().size(), 1u);
}

// Polls a file until it holds `text` (five seconds at most).
bool FileShows(const std::string& path, const std::string& text) {
    return WaitUntil([&] { return ReadAll(path).find(text) != std::string::npos; });
}

TEST_F(KythostFaultsTest, DbgViewFollowReadsAChannelMadeAgainFromItsStart) {
    const std::string channel = machine_.root() + "/debug.log";
    // The test writes the channel itself, with tabs between the fields; the follower prints the
    // last two as "W  before".
    std::ofstream(channel) << "2024-05-01 13:07:09.123\t7\tOld.exe\tW\tbefore\n";
    const std::string out = machine_.folder() + "/follow.txt";
    const pid_t follower = machine_.Spawn({"dbgview", "--follow"}, out);
    ASSERT_GT(follower, 0);
    // The follower must have read the old file before it is replaced, or there would be no old
    // position to mislead it.
    ASSERT_TRUE(FileShows(out, "W  before\n"));

    // Removing it first makes the next write create a different file under the same name, where
    // truncating would keep the same one.
    ASSERT_TRUE(fs::remove(channel));
    // Longer than what was read before, so its size alone does not tell it is new.
    std::ofstream(channel) << "2024-05-01 13:07:10.000\t8\tNew.exe\tW\tfirst line of the new one\n"
                           << "2024-05-01 13:07:10.001\t8\tNew.exe\tW\tsecond\n";
    EXPECT_TRUE(FileShows(out, "W  second\n")) << ReadAll(out);
    EXPECT_THAT(ReadAll(out), HasSubstr("W  first line of the new one\n"));
    kill(follower, SIGTERM);
    // Waits for the follower to end, so that it no longer uses the machine when the fixture is
    // destroyed.
    waitpid(follower, nullptr, 0);
}

}  // namespace
}  // namespace kyt::kythost::testing
