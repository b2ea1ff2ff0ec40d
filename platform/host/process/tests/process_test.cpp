// End-to-end tests over real host processes and a real machine root folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/process/image_in_use.h"
#include "platform/host/process/launch.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/process/process_table.h"
#include "platform/host/process/snapshot.h"
#include "platform/host/process/win_error.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace kyt::host {
namespace {

namespace fs = std::filesystem;

// Gives a test its own machine root under /tmp and keeps track of the processes it makes. Programs
// started through the machine go into started_ and are ended by handle; plain ones go into
// children_ and are killed and reaped directly. Both must be gone before the root folder is
// removed.
class HostProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kyt-process-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        // Results are ignored because a test may have ended its process already. Reading the code
        // last keeps the console host from writing into the root while it is being deleted.
        for (ProcessHandle& process : started_) {
            TerminateProcessWithCode(process, 1);
            WaitForProcessExit(process, 5000);
            ProcessExitCode(process);  // returns once the console host has written the code
        }
        // These are direct children of the test process, so it has to reap them itself or they
        // stay behind as zombies. A test that reaps its child early clears the list, since the
        // number could by then belong to another process.
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(root_);
    }

    ProcessHandle& Start(LaunchSpec spec) {
        LaunchResult result = StartProgram(root_, spec);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
        // failed start the handle is stored all the same, and the test goes on with it.
        EXPECT_EQ(result.error, kErrorSuccess);
        started_.push_back(std::move(result.process));
        return started_.back();
    }

    // What runs is /bin/sleep; windowsImage is the name the machine reports for it, and hostImage
    // can name another host file to count as the running image.
    ProcessHandle& StartSleep(std::u16string windowsImage, std::string hostImage = {}) {
        return Start({"/bin/sleep", {"60"}, {}, false, {}, {}, windowsImage, hostImage});
    }

    // A process that the machine did not start; `root` sets its KYT_HOST_ROOT.
    pid_t SpawnPlainSleep(const std::string& root = {}) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            // The test run may itself have a KYT_HOST_ROOT. It is dropped here, so an empty root
            // really means an unset variable; 14 is the length of the name with its equals sign.
            if (std::strncmp(*entry, "KYT_HOST_ROOT=", 14) != 0) {
                variables.emplace_back(*entry);
            }
        }
        if (!root.empty()) {
            variables.push_back("KYT_HOST_ROOT=" + root);
        }
        // Pointers are taken only once the list of strings is complete, because a later push_back
        // could move the strings and leave the pointers dangling.
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, envp.data()), 0);
        children_.push_back(pid);
        return pid;
    }

    std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string root_;
    std::deque<ProcessHandle> started_;  // deque: references stay valid
    std::vector<pid_t> children_;
};

// The result points into the list and is valid only as long as the list is, so tests that read the
// entry keep the snapshot in a local variable. A missing pid gives nullptr.
const ProcessEntry* FindPid(const std::vector<ProcessEntry>& list, uint32_t pid) {
    auto it = std::find_if(list.begin(), list.end(),
                           [pid](const ProcessEntry& e) { return e.pid == pid; });
    return it == list.end() ? nullptr : &*it;
}

TEST_F(HostProcessTest, SnapshotNamesAStartedProgramByItsWindowsImage) {
    ProcessHandle& guard = StartSleep(u"C:\\KytSoft\\Guard_1\\KytGuard.exe");
    // Chinese characters, a middle dot and brackets must come back unchanged from the process
    // table, and only the part after the last backslash is the name.
    ProcessHandle& other = StartSleep(u"C:\\Kyt软件\\卸载Kyt·vidoz[免费版].exe");
    std::vector<ProcessEntry> list = TakeProcessSnapshot(root_);

    const ProcessEntry* entry = FindPid(list, guard.Pid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->imageName, u"KytGuard.exe");
    EXPECT_EQ(entry->parentPid, static_cast<uint32_t>(getpid()));  // the starter, not conhost
    ASSERT_NE(FindPid(list, other.Pid()), nullptr);
    EXPECT_EQ(FindPid(list, other.Pid())->imageName, u"卸载Kyt·vidoz[免费版].exe");

    // Other processes keep their kernel short name; the list is in pid order.
    const ProcessEntry* self = FindPid(list, static_cast<uint32_t>(getpid()));
    ASSERT_NE(self, nullptr);
    // The kernel cuts short names to 15 bytes, so the expected name is read from the stat entry
    // and not written out. Widening it char by char is enough for an ASCII name.
    ProcStat stat;
    ASSERT_TRUE(ReadProcStat(static_cast<uint32_t>(getpid()), &stat));
    EXPECT_EQ(self->imageName, std::u16string(stat.comm, stat.comm + strlen(stat.comm)));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.pid < b.pid; }));
}

TEST_F(HostProcessTest, TerminateCodeIsSeenByAnotherHandlesWaiter) {
    ProcessHandle& started = StartSleep(u"C:\\KytSoft\\KytGuard.exe");
    // This second handle is made from the root and the pid alone, yet it must see the same exit
    // code as the handle that started the program.
    OpenProcessResult waiter = OpenProcessById(root_, started.Pid());
    ASSERT_EQ(waiter.error, kErrorSuccess);
    EXPECT_EQ(ProcessExitCode(waiter.process), kStillActive);
    // A timeout of 0 only polls, so a running process gives Timeout at once.
    EXPECT_EQ(WaitForProcessExit(waiter.process, 0), WaitOutcome::Timeout);

    ASSERT_EQ(TerminateProcessWithCode(started, 7), kErrorSuccess);
    ASSERT_EQ(WaitForProcessExit(waiter.process, 10000), WaitOutcome::Exited);
    EXPECT_EQ(ProcessExitCode(waiter.process), 7u);
    EXPECT_EQ(ProcessExitCode(started), 7u);
    // Terminating an ended process fails as on Windows, and keeps the code.
    EXPECT_EQ(TerminateProcessWithCode(started, 9), kErrorAccessDenied);
    EXPECT_EQ(ProcessExitCode(waiter.process), 7u);
    // The ended program must be gone from the snapshot too, even if the kernel still lists it as a
    // zombie.
    EXPECT_EQ(FindPid(TakeProcessSnapshot(root_), started.Pid()), nullptr);
}

TEST_F(HostProcessTest, NaturalAndSignalExitCodesAreRecorded) {
    // In the third script $$ is the shell's own pid, so the shell dies by SIGTERM. The expected
    // code follows the shell convention of 128 plus the signal number, here 128 + 15 = 143.
    struct Case {
        const char* script;
        uint32_t code;
    } cases[] = {{"exit 42", 42}, {"exit 0", 0}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const Case& c : cases) {
        ProcessHandle& process =
            Start({"/bin/sh", {"-c", c.script}, {}, false, {}, {}, u"C:\\Windows\\cmd.exe", {}});
        ASSERT_EQ(WaitForProcessExit(process, 10000), WaitOutcome::Exited) << c.script;
        EXPECT_EQ(ProcessExitCode(process), c.code) << c.script;
    }
}

TEST_F(HostProcessTest, ProgramRunsInANewConsoleWithOutputToItsLog) {
    std::string log = root_ + "/console.log";
    int leaked = open("/dev/null", O_RDONLY);  // not close-on-exec: must not reach the child
    ASSERT_GE(leaked, 0);
    // A fixed high number is easy to recognise in the child's listing, and dup2 leaves the copy
    // without close-on-exec, so it would survive an exec unless the launcher deals with it.
    ASSERT_EQ(dup2(leaked, 100), 100);
    ProcessHandle& process = Start({"/bin/sh",
                                    {"-c", "echo out; echo err >&2; ls /proc/self/fd"},
                                    {"PATH=/usr/bin:/bin", "KYT_MARK=1"},
                                    true,
                                    root_,
                                    log,
                                    u"C:\\x.exe",
                                    {}});
    // The log is read only after the exit, when the shell and ls have written their output.
    ASSERT_EQ(WaitForProcessExit(process, 10000), WaitOutcome::Exited);
    EXPECT_EQ(ProcessExitCode(process), 0u);
    close(100);
    close(leaked);

    std::string text = ReadFile(log);
    EXPECT_NE(text.find("out\n"), std::string::npos);
    EXPECT_NE(text.find("err\n"), std::string::npos);
    // ls prints one descriptor per line. The newlines on both sides keep 2 from matching inside a
    // longer number such as 12; descriptor 2 must be open and 100 must not.
    EXPECT_NE(text.find("\n2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n100\n"), std::string::npos) << text;
}

TEST_F(HostProcessTest, ProgramHasItsOwnSessionUnderAConsoleHost) {
    ProcessHandle& process = StartSleep(u"C:\\KytSoft\\KytGdSvc.exe");
    pid_t pid = static_cast<pid_t>(process.Pid());
    // An argument of 0 means the calling process, so these compare the program with the test
    // itself.
    EXPECT_NE(getsid(pid), getsid(0));
    EXPECT_NE(getpgid(pid), getpgid(0));
    ProcStat stat;
    ASSERT_TRUE(ReadProcStat(process.Pid(), &stat));
    // For the kernel the parent is the console host. A snapshot names the starter instead, because
    // it takes the parent from the table entry.
    ProcStat host;
    ASSERT_TRUE(ReadProcStat(stat.parentPid, &host));
    EXPECT_STREQ(host.comm, "conhost.exe");
}

TEST_F(HostProcessTest, LaunchFailuresGiveWindowsErrors) {
    std::string plain = root_ + "/plain.txt";
    std::ofstream(plain) << "not a program";
    std::string noFormat = root_ + "/noformat.exe";
    std::ofstream(noFormat) << "MZ not an ELF";
    // Execute permission separates the last two files: plain.txt lacks it and is refused for
    // access, while noformat.exe has it and fails only because its content is no program.
    fs::permissions(noFormat, fs::perms::owner_all);
    struct Case {
        std::string program;
        uint32_t error;
    } cases[] = {{root_ + "/missing.exe", kErrorFileNotFound},
                 {plain, kErrorAccessDenied},
                 {noFormat, kErrorBadExeFormat},
                 {"", kErrorInvalidParameter}};
    for (const Case& c : cases) {
        LaunchResult result = StartProgram(root_, {c.program, {}, {}, false, {}, {}, u"", {}});
        EXPECT_EQ(result.error, c.error) << c.program;
        EXPECT_FALSE(result.process.Valid());
    }
    // /bin/true could run, so the refusal comes from the line break in the Windows image name.
    // Table entries hold one field per line, and such a name would split its field in two.
    EXPECT_EQ(StartProgram(root_, {"/bin/true", {}, {}, false, {}, {}, u"C:\\a\nb.exe", {}}).error,
              kErrorInvalidName);
}

TEST_F(HostProcessTest, OpeningAMissingProcessIsInvalidParameter) {
    pid_t pid = SpawnPlainSleep();
    kill(pid, SIGKILL);
    // The child must be reaped before the open is tried, because a zombie still has its pid and
    // its /proc entry.
    waitpid(pid, nullptr, 0);
    // TearDown must not signal this number again, as the kernel may give it to another process.
    children_.clear();
    EXPECT_EQ(OpenProcessById(root_, static_cast<uint32_t>(pid)).error, kErrorInvalidParameter);
    EXPECT_EQ(OpenProcessById(root_, 0).error, kErrorInvalidParameter);
}

TEST_F(HostProcessTest, SnapshotLeavesOutTheProgramsOfAnotherMachine) {
    const pid_t plain = SpawnPlainSleep();
    // The added slash checks that roots are compared in normal form. The name ending in -other
    // begins with the whole of root_, so comparing only the beginning would wrongly take it for
    // ours.
    const pid_t ours = SpawnPlainSleep(root_ + "/");
    const pid_t other = SpawnPlainSleep(root_ + "-other");
    std::vector<ProcessEntry> list = TakeProcessSnapshot(root_);
    EXPECT_NE(FindPid(list, static_cast<uint32_t>(plain)), nullptr);
    EXPECT_NE(FindPid(list, static_cast<uint32_t>(ours)), nullptr);
    EXPECT_EQ(FindPid(list, static_cast<uint32_t>(other)), nullptr);
}

TEST_F(HostProcessTest, AStaleEntryOfAReusedPidIsIgnored) {
    pid_t pid = SpawnPlainSleep();
    ProcStat stat;
    ASSERT_TRUE(ReadProcStat(static_cast<uint32_t>(pid), &stat));
    std::string image = root_ + "/KytGuard.exe";
    std::ofstream(image) << "image";
    // What an earlier process with this pid left behind.
    ASSERT_TRUE(EnsureProcessTable(root_));
    // Entry and exit record carry the right pid but a start time one tick too early. Only the
    // start time shows that they belong to an earlier process, so a lookup by pid alone would
    // report KytGuard.exe and exit code 5.
    std::ofstream(TableEntryPath(root_, static_cast<uint32_t>(pid)))
        << "start " << stat.startTime - 1 << "\nparent 1\nimage C:\\KytGuard.exe\nhost " << image
        << "\n";
    ASSERT_TRUE(WriteExitRecord(root_, static_cast<uint32_t>(pid), stat.startTime - 1, 5));

    std::vector<ProcessEntry> list = TakeProcessSnapshot(root_);
    const ProcessEntry* entry = FindPid(list, static_cast<uint32_t>(pid));
    ASSERT_NE(entry, nullptr);
    // With the stale entry ignored, the name falls back to the kernel's short name.
    EXPECT_EQ(entry->imageName, u"sleep");
    EXPECT_FALSE(IsImageInUse(root_, image));

    OpenProcessResult opened = OpenProcessById(root_, static_cast<uint32_t>(pid));
    ASSERT_EQ(opened.error, kErrorSuccess);
    kill(pid, SIGKILL);
    // The wait comes before the reaping, so the pid cannot pass to another process while the
    // handle is still being waited on.
    ASSERT_EQ(WaitForProcessExit(opened.process, 10000), WaitOutcome::Exited);
    waitpid(pid, nullptr, 0);
    children_.clear();
    // The machine did not start this process, so no exit code was recorded for it, and the result
    // is empty.
    EXPECT_EQ(ProcessExitCode(opened.process), std::nullopt);  // not the stale 5
}

// Sets a file's modification time `seconds` into the past.
void Age(const std::string& path, int seconds) {
    // The first element is the access time and the second the modification time; both are set to
    // the same moment.
    timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(HostProcessTest, TheTableForgetsProcessesThatEndedLongAgo) {
    ProcessHandle& ended = Start({"/bin/true", {}, {}, false, {}, {}, u"C:\\Old.exe", {}});
    ASSERT_EQ(WaitForProcessExit(ended, 10000), WaitOutcome::Exited);
    // Reading the code first makes sure that the exit record is on disk before it is aged below.
    ASSERT_EQ(ProcessExitCode(ended), 0u);
    ProcessHandle& recent = Start({"/bin/true", {}, {}, false, {}, {}, u"C:\\New.exe", {}});
    ASSERT_EQ(WaitForProcessExit(recent, 10000), WaitOutcome::Exited);
    ASSERT_EQ(ProcessExitCode(recent), 0u);
    ProcessHandle& running = StartSleep(u"C:\\Sleep.exe");
    // The files of the ended program and the entry of the running one are made an hour old. Age
    // alone must not remove an entry: the running program keeps its own, and the recently ended
    // one is left with fresh files.
    for (const std::string& path :
         {TableEntryPath(root_, ended.Pid()), ExitRecordPath(root_, ended.Pid()),
          TableEntryPath(root_, running.Pid())}) {
        Age(path, 3600);
    }

    ProcessHandle& next = StartSleep(u"C:\\Next.exe");  // each start tidies the table
    EXPECT_FALSE(fs::exists(TableEntryPath(root_, ended.Pid())));
    EXPECT_FALSE(fs::exists(ExitRecordPath(root_, ended.Pid())));
    EXPECT_EQ(ProcessExitCode(recent), 0u);  // ended a moment ago: its code stays readable
    EXPECT_TRUE(ReadTableEntry(root_, running.Pid(), running.StartTime()).has_value());
    EXPECT_TRUE(ReadTableEntry(root_, next.Pid(), next.StartTime()).has_value());
}

TEST_F(HostProcessTest, ImageOfARunningProgramIsInUse) {
    std::string copy = root_ + "/Uninstall.exe";
    // A real copy is needed here, since this case is about a file that the kernel itself is
    // executing.
    fs::copy_file("/bin/sleep", copy);
    std::string standIn = root_ + "/KytGuard.exe";
    std::ofstream(standIn) << "image";
    std::string idle = root_ + "/idle.exe";
    std::ofstream(idle) << "image";

    ProcessHandle& runsCopy = Start({copy, {"60"}, {}, false, {}, {}, u"C:\\Uninstall.exe", {}});
    ProcessHandle& standsIn = StartSleep(u"C:\\KytGuard.exe", standIn);
    EXPECT_TRUE(IsImageInUse(root_, copy));
    EXPECT_TRUE(IsImageInUse(root_, standIn));
    EXPECT_FALSE(IsImageInUse(root_, idle));
    // A file that does not exist is reported as not in use, just like one that nobody runs.
    EXPECT_FALSE(IsImageInUse(root_, root_ + "/missing.exe"));

    for (ProcessHandle* process : {&runsCopy, &standsIn}) {
        ASSERT_EQ(TerminateProcessWithCode(*process, 0), kErrorSuccess);
        ASSERT_EQ(WaitForProcessExit(*process, 10000), WaitOutcome::Exited);
        ASSERT_TRUE(ProcessExitCode(*process).has_value());  // reaped by now
    }
    // Both files still exist, so the answer can change only because their programs have ended.
    EXPECT_FALSE(IsImageInUse(root_, copy));
    EXPECT_FALSE(IsImageInUse(root_, standIn));
}

}  // namespace
}  // namespace kyt::host
