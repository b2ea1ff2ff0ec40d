/*
 * Starts a host program below a forked console host and returns a handle that pins it.
 * StartProgram checks the launch data, readies the process table, opens the descriptors and builds
 * every string and pointer list before it forks. The caller then lets go of the child's pipe ends,
 * reaps the first child and reads a report with the pid and start time. It opens the pidfd while
 * its acknowledgement pipe is still open, and returning releases the console host.
 */
#include "platform/host/process/launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/process/console_host.h"
#include "platform/host/process/pidfd.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/process/process_table.h"
#include "platform/host/process/win_error.h"

extern char** environ;

namespace kyt::host {
namespace {

// How long the table keeps an ended process, whose code a holder of its handle may still
// read (GetExitCodeProcess); the table grows no further than the programs of this span.
constexpr int64_t kKeepEndedSeconds = 600;

// Descriptors of the caller's side, closed on every path.
struct Fds {
    // -1 marks a slot that holds nothing, so the destructor works after OpenFds stopped halfway.
    int stdinFd = -1;
    int stdoutFd = -1;
    int report[2] = {-1, -1};
    int ack[2] = {-1, -1};

    ~Fds() {
        for (int fd : {stdinFd, stdoutFd, report[0], report[1], ack[0], ack[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    // The reset to -1 keeps the destructor from closing the same number twice, when another thread
    // may already have reused it.
    static void Drop(int& fd) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

// On failure the descriptors opened so far stay in fds for its destructor. O_APPEND puts each
// write at the log's end, so earlier output is kept.
uint32_t OpenFds(const LaunchSpec& spec, Fds& fds) {
    fds.stdinFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    fds.stdoutFd = spec.consoleLog.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                           : open(spec.consoleLog.c_str(),
                                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fds.stdinFd < 0 || fds.stdoutFd < 0 || pipe2(fds.report, O_CLOEXEC) != 0 ||
        pipe2(fds.ack, O_CLOEXEC) != 0) {
        return WinErrorFromErrno(errno);
    }
    return kErrorSuccess;
}

bool HasNewline(const std::string& text) {
    return text.find('\n') != std::string::npos;
}

uint32_t CheckSpec(const LaunchSpec& spec, const std::string& tail) {
    if (spec.program.empty()) {
        return kErrorInvalidParameter;
    }
    // The table entry is read line by line and a later key replaces an earlier one, so a path such
    // as "a\nparent 1" would set the parent to 1.
    if (HasNewline(spec.hostImage) || spec.windowsImage.find(u'\n') != std::u16string::npos) {
        return kErrorInvalidName;
    }
    return tail.size() > kMaxEntryTailBytes ? kErrorFilenameTooLong : kErrorSuccess;
}

// The list borrows its pointers, so texts and first must outlive it unchanged. Program "a" with
// arguments {"b"} gives a, b, nullptr; the null ends the array for exec.
std::vector<char*> PointerList(const std::vector<std::string>& texts, const std::string* first) {
    std::vector<char*> list;
    if (first != nullptr) {
        list.push_back(const_cast<char*>(first->c_str()));
    }
    for (const std::string& text : texts) {
        list.push_back(const_cast<char*>(text.c_str()));
    }
    list.push_back(nullptr);
    return list;
}

// A pipe read may return only part of the report, so the loop continues at the offset reached. End
// of file before the last byte means the writers are gone, and the result is false.
bool ReadReport(int fd, ConsoleHostReport& report) {
    auto* bytes = reinterpret_cast<char*>(&report);
    size_t got = 0;
    while (got < sizeof report) {
        ssize_t rc = read(fd, bytes + got, sizeof report - got);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return false;
        }
        got += static_cast<size_t>(rc);
    }
    return true;
}

void Reap(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

LaunchResult StartProgram(const std::string& root, const LaunchSpec& spec) {
    LaunchResult result;
    // The recorded parent is this caller, although the program's real parent is the console host.
    std::string tail =
        FormatTableEntryTail(static_cast<uint32_t>(getpid()), spec.windowsImage, spec.hostImage);
    result.error = CheckSpec(spec, tail);
    if (result.error != kErrorSuccess) {
        return result;
    }
    if (!EnsureProcessTable(root)) {
        result.error = kErrorPathNotFound;
        return result;
    }
    PruneEndedEntries(root, kKeepEndedSeconds);
    Fds fds;
    result.error = OpenFds(spec, fds);
    if (result.error != kErrorSuccess) {
        return result;
    }
    std::vector<char*> argv = PointerList(spec.arguments, &spec.program);
    std::vector<char*> envp = PointerList(spec.environment, nullptr);
    std::string tableDir = ProcessTableDir(root);
    ConsoleHostPlan plan{spec.program.c_str(),
                         argv.data(),
                         spec.replaceEnvironment ? envp.data() : environ,
                         spec.workingDirectory.empty() ? nullptr : spec.workingDirectory.c_str(),
                         fds.stdinFd,
                         fds.stdoutFd,
                         fds.report[1],
                         fds.ack[0],
                         tableDir.c_str(),
                         tail.c_str(),
                         nullptr,
                         0};
    ProcStat self;
    // The range is used only when it is known and not empty, so the subtraction cannot wrap: 1000
    // to 1040 gives 40 bytes. The address is also valid in the fork, which has a copy of this
    // memory.
    const bool hasCommandLine = ReadProcStat(static_cast<uint32_t>(getpid()), &self) &&
                                self.argStart != 0 && self.argEnd > self.argStart;
    plan.commandLine = hasCommandLine ? reinterpret_cast<char*>(self.argStart) : nullptr;
    plan.commandLineSize = hasCommandLine ? static_cast<size_t>(self.argEnd - self.argStart) : 0;
    pid_t session = fork();
    if (session == 0) {
        RunConsoleSession(plan);
    }
    if (session < 0) {
        result.error = WinErrorFromErrno(errno);
        return result;
    }
    // While the caller held this write end, ReadReport would never see end of file if the child
    // side died without reporting.
    Fds::Drop(fds.report[1]);
    Fds::Drop(fds.ack[0]);
    Reap(session);
    ConsoleHostReport report{};
    if (!ReadReport(fds.report[0], report)) {
        result.error = kErrorGenFailure;
        return result;
    }
    if (report.error != 0) {
        result.error = WinErrorFromErrno(report.error);
        return result;
    }
    // The console host does not reap the program before the acknowledgement (closing
    // the pipe, by the Fds destructor), so the pidfd is sure to name the program.
    int pidfd = PidfdOpen(static_cast<pid_t>(report.pid));
    if (pidfd < 0) {
        result.error = WinErrorFromErrno(errno);
        return result;
    }
    // The handle owns the pidfd from here, which is why it is not kept in Fds.
    result.process = ProcessHandle(root, pidfd, report.pid, report.startTime);
    return result;
}

}  // namespace kyt::host
