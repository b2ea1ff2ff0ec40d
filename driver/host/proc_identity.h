// Who made a FUSE request: the thread group of the requesting thread and its short name,
// read from /proc as the kernel's process object would give them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kyt::hostdrv {

struct StatusFacts {
    pid_t tgid = 0;
    std::string name;  // the thread's comm, escapes undone
};

// The "Name:" and "Tgid:" lines of /proc/PID/status; nullopt without a Tgid.
std::optional<StatusFacts> ParseProcStatus(std::string_view text);

// The effective uid of the "Uid:" line of /proc/PID/status (real, effective, saved, fs).
std::optional<uid_t> ParseEffectiveUid(std::string_view text);
// For a thread or process id; nullopt when it has ended.
std::optional<uid_t> ReadEffectiveUid(pid_t task);

// A comm as /proc/PID/comm gives it: its line end dropped.
std::string TrimComm(std::string_view text);

struct CallerIdentity {
    pid_t tgid = 0;
    std::string shortName;  // the process's comm
};

// For a requesting thread id: its thread group and the group leader's comm.
std::optional<CallerIdentity> ReadCallerIdentity(pid_t tid);

// The host path /proc/PID/exe names; nullopt for kernel threads and ended processes.
std::optional<std::string> ReadExecutablePath(pid_t pid);

}  // namespace kyt::hostdrv
