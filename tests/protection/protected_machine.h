// A host machine whose drive D: is a small web site, with the real service program and
// the real host driver placed as an installation would place them. Everything that
// touches the filtered site runs in a child process under `timeout`, so a dead filter
// can never hang the suite; the fixture unmounts lazily whatever happens.
#pragma once

#include <signal.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tools/kythost/tests/kythost_runner.h"

namespace kyt::protection::testing {

using kythost::testing::KythostMachine;
using kythost::testing::Outcome;
using kythost::testing::ReadAll;

inline constexpr char kInstallFolder[] = "C:\\KytSoft\\Guard";
inline constexpr char kInstallHost[] = "drives/C/KytSoft/Guard";

// A task of config.db over D:\ with the six prohibitions and the exception's allowances
// given as "RWDXCN" letter sets (Read, Write, Delete, eXecute, Create, reNname).
std::string SiteTask(const std::string& deny, const std::string& exceptionPath,
                     const std::string& allow);
// The whole plaintext document with protection on and the given tasks.
std::string ConfigDocument(const std::string& tasks);

// The outcome of a shell command line run as a child with a time limit.
struct ShellResult {
    int status = -1;     // exit status; 124 when the time limit ended it
    std::string output;  // stdout and stderr together
};

class ProtectedMachine {
  public:
    ProtectedMachine();
    ~ProtectedMachine();
    ProtectedMachine(const ProtectedMachine&) = delete;
    ProtectedMachine& operator=(const ProtectedMachine&) = delete;

    const KythostMachine& machine() const { return machine_; }
    Outcome Kythost(const std::vector<std::string>& args) const { return machine_.Run(args); }
    const std::string& site() const { return site_; }
    std::string Host(const std::string& relative) const { return machine_.root() + "/" + relative; }

    // Writes config.db (stored form) from a plaintext document.
    void WriteConfig(const std::string& plaintext) const;
    // Registers the service by running the program by hand; the debugger output gets it.
    Outcome RegisterByHand() const;
    // Registers and starts the service, then waits until its first rule set was traced
    // (the service traces it just before the send).
    bool StartProtection() const;
    // Waits until the rules are in force: D:\index.html can no longer be cut to its own
    // length (every test's first configuration forbids writing there).
    bool WaitForRulesInForce() const;
    // Waits up to `seconds` for a debugger line holding `text` (UTF-8), after `skip` lines.
    bool WaitForTrace(const std::string& text, double seconds, std::size_t skip = 0) const;
    std::string Traces() const { return machine_.Run({"dbgview"}).out; }
    std::size_t TraceLines() const;

    // bash -c LINE (bash names the error of a failed write), at most 15 s.
    ShellResult Shell(const std::string& line) const;
    bool Mounted() const;
    // The text of today's log file, converted from code page 936 to UTF-8.
    std::string TodaysLog() const;
    std::string TodaysLogBytes() const;
    // The host path of today's file of the log folder with that extension (".jsonl").
    std::string TodaysLogPath(const std::string& extension) const;
    // The running process whose /proc/PID/exe ends in `file` and whose name it is, or 0.
    pid_t ProcessOf(const std::string& file) const;
    // The start marker's SYSOK value, empty when there is none.
    std::string StartMarker() const;
    // The machine's processes with their state and wait channel, for a failure's message.
    std::string ProcessListing() const;

  private:
    KythostMachine machine_;
    std::string site_;
};

}  // namespace kyt::protection::testing
