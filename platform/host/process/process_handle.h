// Handles of real host processes with the Windows rules of OpenProcess, TerminateProcess,
// WaitForSingleObject and GetExitCodeProcess. A handle holds a pidfd, so it keeps naming
// the process it was opened for even after that process's pid is given to another one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kyt::host {

class ProcessHandle {
  public:
    ProcessHandle() = default;
    ProcessHandle(std::string root, int pidfd, uint32_t pid, uint64_t startTime);
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    bool Valid() const { return pidfd_ >= 0; }
    uint32_t Pid() const { return pid_; }
    uint64_t StartTime() const { return startTime_; }
    int Fd() const { return pidfd_; }
    const std::string& Root() const { return root_; }

  private:
    void Close();

    std::string root_;
    int pidfd_ = -1;
    uint32_t pid_ = 0;
    uint64_t startTime_ = 0;
};

struct OpenProcessResult {
    uint32_t error = 0;  // 87 when no process has that id
    ProcessHandle process;
};

OpenProcessResult OpenProcessById(const std::string& root, uint32_t pid);

// Kills the process (SIGKILL) after recording exitCode for its waiters. 0 or a Windows
// error: 5 when the process has already ended or may not be signalled.
uint32_t TerminateProcessWithCode(const ProcessHandle& process, uint32_t exitCode);

enum class WaitOutcome { Exited, Timeout, Failed };
// timeoutMs < 0 waits without limit.
WaitOutcome WaitForProcessExit(const ProcessHandle& process, int timeoutMs);

// 259 (STILL_ACTIVE) while the process runs; its exit code after it ended; nothing when
// the code cannot be known (a process the machine neither started nor terminated).
std::optional<uint32_t> ProcessExitCode(const ProcessHandle& process);

}  // namespace kyt::host
