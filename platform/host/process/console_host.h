// The forked side of StartProgram. Everything here runs between fork and exit in a copy
// of a possibly multi-threaded caller, so it uses only async-signal-safe calls and memory
// prepared before the fork.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyt::host {

// The console host writes the table entry from a fixed buffer of this size.
inline constexpr size_t kMaxEntryTailBytes = 16000;

struct ConsoleHostPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // nullptr keeps the caller's
    int stdinFd;
    int stdoutFd;           // also stderr
    int reportFd;           // write end: the report to the caller
    int ackFd;              // read end: closed by the caller once it holds a handle
    const char* tableDir;   // <root>/processes
    const char* entryTail;  // table entry lines after "start <ticks>"
    // The caller's command line in memory, which the console host (a fork of the caller)
    // overwrites, so `ps` shows it as conhost.exe rather than as the command that
    // started it; nullptr leaves it.
    char* commandLine;
    size_t commandLineSize;
};

// What the console host tells the caller: error 0 and the program's identity, or errno.
struct ConsoleHostReport {
    int32_t error;
    uint32_t pid;
    uint64_t startTime;
};

// Runs in the first child: new session, then the console host; never returns.
[[noreturn]] void RunConsoleSession(const ConsoleHostPlan& plan);

}  // namespace kyt::host
