#include "platform/host/process/process_handle.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

#include "platform/host/process/pidfd.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/process/process_table.h"
#include "platform/host/process/win_error.h"

namespace kyt::host {
namespace {

// How long a waiter gives the console host of an ended program to record its code.
constexpr int kRecordGraceMs = 5000;

// True while the ended process still waits, as a zombie, for its parent to reap it.
bool StillUnreaped(uint32_t pid, uint64_t startTime) {
    ProcStat stat;
    return ReadProcStat(pid, &stat) && stat.startTime == startTime;
}

}  // namespace

ProcessHandle::ProcessHandle(std::string root, int pidfd, uint32_t pid, uint64_t startTime)
    : root_(std::move(root)), pidfd_(pidfd), pid_(pid), startTime_(startTime) {}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : root_(std::move(other.root_)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      pid_(other.pid_),
      startTime_(other.startTime_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        root_ = std::move(other.root_);
        pidfd_ = std::exchange(other.pidfd_, -1);
        pid_ = other.pid_;
        startTime_ = other.startTime_;
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    Close();
}

void ProcessHandle::Close() {
    if (pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
}

OpenProcessResult OpenProcessById(const std::string& root, uint32_t pid) {
    OpenProcessResult result;
    if (pid == 0 || pid > INT32_MAX) {
        result.error = kErrorInvalidParameter;
        return result;
    }
    int fd = PidfdOpen(static_cast<pid_t>(pid));
    if (fd < 0) {
        result.error = errno == ESRCH ? kErrorInvalidParameter : WinErrorFromErrno(errno);
        return result;
    }
    // The pidfd pins the process; its start time read now is its own only while it is
    // not yet reaped, which the signal 0 afterwards confirms.
    ProcStat stat;
    if (!ReadProcStat(pid, &stat) || PidfdSendSignal(fd, 0) != 0) {
        close(fd);
        result.error = kErrorInvalidParameter;
        return result;
    }
    result.process = ProcessHandle(root, fd, pid, stat.startTime);
    return result;
}

uint32_t TerminateProcessWithCode(const ProcessHandle& process, uint32_t exitCode) {
    if (!process.Valid()) {
        return kErrorInvalidParameter;
    }
    if (PidfdEnded(process.Fd(), 0)) {
        return kErrorAccessDenied;
    }
    if (!WriteExitRecord(process.Root(), process.Pid(), process.StartTime(), exitCode)) {
        return kErrorAccessDenied;
    }
    if (PidfdSendSignal(process.Fd(), SIGKILL) != 0) {
        int error = errno;
        RemoveExitRecord(process.Root(), process.Pid(), process.StartTime());
        return error == ESRCH ? kErrorAccessDenied : WinErrorFromErrno(error);
    }
    return kErrorSuccess;
}

WaitOutcome WaitForProcessExit(const ProcessHandle& process, int timeoutMs) {
    if (!process.Valid()) {
        return WaitOutcome::Failed;
    }
    return PidfdEnded(process.Fd(), timeoutMs < 0 ? -1 : timeoutMs) ? WaitOutcome::Exited
                                                                    : WaitOutcome::Timeout;
}

std::optional<uint32_t> ProcessExitCode(const ProcessHandle& process) {
    if (!process.Valid()) {
        return std::nullopt;
    }
    if (!PidfdEnded(process.Fd(), 0)) {
        return kStillActive;
    }
    // The console host writes the code before it reaps the process; once the process is
    // gone for good, the record is there or will never be.
    bool launched = ReadTableEntry(process.Root(), process.Pid(), process.StartTime()).has_value();
    for (int waited = 0;; ++waited) {
        if (auto code = ReadExitRecord(process.Root(), process.Pid(), process.StartTime())) {
            return code;
        }
        if (!launched || !StillUnreaped(process.Pid(), process.StartTime()) ||
            waited >= kRecordGraceMs) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ReadExitRecord(process.Root(), process.Pid(), process.StartTime());
}

}  // namespace kyt::host
