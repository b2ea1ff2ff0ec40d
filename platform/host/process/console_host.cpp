/*
 * Runs a program under a small host process that keeps its table files and waits for its end.
 * RunConsoleSession opens a new session, wires the standard streams and forks the host, which in
 * turn forks the program and learns over a pipe whether exec worked. The host then writes the
 * entry, reports to the caller, awaits the acknowledgement and finally records the exit code. That
 * order matters: the entry is written before the report, and the exit record before the program is
 * reaped.
 */
#include "platform/host/process/console_host.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/host/process/proc_stat.h"
#include "platform/host/process/raw_io.h"

namespace kyt::host {
namespace {

constexpr size_t kPathBytes = 4096;
// The 64 spare bytes cover "start ", up to 20 digits and a newline, 27 in all.
constexpr size_t kEntryBytes = kMaxEntryTailBytes + 64;

bool BuildTablePath(char* out, const ConsoleHostPlan& plan, uint64_t pid, const char* suffix) {
    size_t used = 0;
    return raw::Append(out, kPathBytes, &used, plan.tableDir) &&
           raw::Append(out, kPathBytes, &used, "/") &&
           raw::AppendDecimal(out, kPathBytes, &used, pid) &&
           raw::Append(out, kPathBytes, &used, suffix);
}

// The temporary name carries the pid, so hosts of different programs do not write over each
// other's. A path that does not fit its buffer means no record is written.
void WriteRecord(const ConsoleHostPlan& plan, uint64_t pid, const char* suffix, const char* text,
                 size_t size) {
    char path[kPathBytes];
    char temp[kPathBytes];
    if (BuildTablePath(path, plan, pid, suffix) && BuildTablePath(temp, plan, pid, ".c")) {
        raw::WriteFileAtomic(temp, path, text, size);
    }
}

void WriteEntry(const ConsoleHostPlan& plan, uint64_t pid, uint64_t startTime) {
    char path[kPathBytes];
    if (BuildTablePath(path, plan, pid, ".exit")) {
        unlink(path);  // a code left by an earlier process of this pid
    }
    static char text[kEntryBytes];  // the forked copy has this single thread only
    size_t used = 0;
    if (raw::Append(text, sizeof text, &used, "start ") &&
        raw::AppendDecimal(text, sizeof text, &used, startTime) &&
        raw::Append(text, sizeof text, &used, "\n") &&
        raw::Append(text, sizeof text, &used, plan.entryTail)) {
        WriteRecord(plan, pid, "", text, used);
    }
}

// Pids are reused, so a record counts only when its start time matches this process too.
bool ExitRecordMatches(const ConsoleHostPlan& plan, uint64_t pid, uint64_t startTime) {
    char path[kPathBytes];
    char text[64];
    if (!BuildTablePath(path, plan, pid, ".exit") ||
        raw::ReadSmallFile(path, text, sizeof text) <= 0) {
        return false;
    }
    const char* p = text;
    uint64_t start = 0;
    return raw::ParseDecimal(&p, &start) && start == startTime;
}

// A program killed by a signal nobody recorded a code for ends with 128 + the signal,
// as a shell reports it; a terminate records its code before it kills.
void RecordExit(const ConsoleHostPlan& plan, const siginfo_t& info, uint64_t startTime) {
    uint64_t pid = static_cast<uint64_t>(info.si_pid);
    // si_status is the exit code after a normal exit and the signal number otherwise, so a SIGSEGV
    // (11) is recorded as 139.
    uint64_t code = static_cast<uint32_t>(info.si_status);
    if (info.si_code != CLD_EXITED) {
        if (info.si_status == SIGKILL && ExitRecordMatches(plan, pid, startTime)) {
            return;
        }
        code += 128;
    }
    char text[64];
    size_t used = 0;
    raw::AppendDecimal(text, sizeof text, &used, startTime);
    raw::Append(text, sizeof text, &used, " ");
    raw::AppendDecimal(text, sizeof text, &used, code);
    raw::Append(text, sizeof text, &used, "\n");
    WriteRecord(plan, pid, ".exit", text, used);
}

// The struct is sent as raw memory, so the reader must share its layout. The descriptor is closed
// afterwards, so a host can report only once.
void Report(const ConsoleHostPlan& plan, int32_t error, uint32_t pid, uint64_t startTime) {
    ConsoleHostReport report{error, pid, startTime};
    ssize_t rc;
    do {
        rc = write(plan.reportFd, &report, sizeof report);
    } while (rc < 0 && errno == EINTR);
    close(plan.reportFd);
}

// With 5 and 9 kept, this closes 3-4, 6-8 and 10 upwards. When a range is empty, as between 5 and
// 6, close_range just fails with no effect. Both descriptors must be 3 or above.
void CloseAllBut(int keepA, int keepB) {
    unsigned lo = static_cast<unsigned>(keepA < keepB ? keepA : keepB);
    unsigned hi = static_cast<unsigned>(keepA < keepB ? keepB : keepA);
    close_range(3, lo - 1, 0);
    close_range(lo + 1, hi - 1, 0);
    close_range(hi + 1, UINT_MAX, 0);
}

// Exec resets handlers but keeps ignored signals and the blocked mask, so both are cleared here
// for the program to start with defaults.
void ResetSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            sigaction(sig, &standard, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunProgram(const ConsoleHostPlan& plan, int execErrorFd) {
    ResetSignals();
    close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);  // nothing of the caller survives exec
    int error = 0;
    if (plan.workingDirectory != nullptr && chdir(plan.workingDirectory) != 0) {
        error = errno;
    } else {
        execve(plan.program, plan.argv, plan.envp);
        error = errno;
    }
    ssize_t rc = write(execErrorFd, &error, sizeof error);
    (void)rc;
    _exit(127);
}

// A successful exec closes the pipe without data, so end of file gives 0. A full int is the
// child's errno, and a zero there becomes EINVAL so that a failure does not read as success.
int AwaitExec(int readFd) {
    int error = 0;
    ssize_t got;
    do {
        got = read(readFd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(readFd);
    return got == static_cast<ssize_t>(sizeof error) ? (error != 0 ? error : EINVAL) : 0;
}

// End of file or an error releases the wait as well as a byte does, so the acknowledgement need
// not be written if the other end closes.
void AwaitAck(int ackFd) {
    char byte;
    while (read(ackFd, &byte, 1) < 0 && errno == EINTR) {
    }
    close(ackFd);
}

void ShowAsConsoleHost(const ConsoleHostPlan& plan) {
    prctl(PR_SET_NAME, "conhost.exe", 0, 0, 0);
    static const char kName[] = "conhost.exe";
    if (plan.commandLine == nullptr || plan.commandLineSize < sizeof kName) {
        return;
    }
    // This overwrites the process's own argument memory and zeroes the rest, so no tail of the old
    // command line shows.
    for (size_t i = 0; i < plan.commandLineSize; ++i) {
        plan.commandLine[i] = i < sizeof kName ? kName[i] : '\0';
    }
}

[[noreturn]] void RunConsoleHost(const ConsoleHostPlan& plan) {
    ShowAsConsoleHost(plan);
    CloseAllBut(plan.reportFd, plan.ackFd);
    int execPipe[2];
    // The pipe must be made after CloseAllBut, which would close it.
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        Report(plan, errno, 0, 0);
        _exit(0);
    }
    pid_t child = fork();
    if (child == 0) {
        RunProgram(plan, execPipe[1]);
    }
    // While the host held this write end, AwaitExec would not see end of file after a successful
    // exec.
    close(execPipe[1]);
    int error = child < 0 ? errno : AwaitExec(execPipe[0]);
    ProcStat stat;
    // A program that has already ended can still be read here, because it stays a zombie until the
    // host waits for it.
    if (error == 0 && !ReadProcStat(static_cast<uint32_t>(child), &stat)) {
        error = ESRCH;
    }
    if (error != 0) {
        if (child > 0) {
            waitpid(child, nullptr, 0);
        }
        Report(plan, error, 0, 0);
        _exit(0);
    }
    uint64_t pid = static_cast<uint64_t>(child);
    WriteEntry(plan, pid, stat.startTime);
    Report(plan, 0, static_cast<uint32_t>(child), stat.startTime);
    AwaitAck(plan.ackFd);
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so the pid cannot be reused before its exit record is
    // written; the waitpid below then frees it.
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    RecordExit(plan, info, stat.startTime);
    waitpid(child, nullptr, 0);
    _exit(0);
}

}  // namespace

// Call this only in a forked copy of the caller, since it does not return. The report and
// acknowledgement descriptors must lie above 2, and stdoutFd must not be 0, or the dup2 calls
// overwrite them.
void RunConsoleSession(const ConsoleHostPlan& plan) {
    setsid();
    dup2(plan.stdinFd, 0);
    dup2(plan.stdoutFd, 1);
    dup2(plan.stdoutFd, 2);
    pid_t host = fork();
    if (host != 0) {
        _exit(host < 0 ? 1 : 0);  // the caller reaps this one at once; the host is orphaned
    }
    RunConsoleHost(plan);
}

}  // namespace kyt::host
