// KytGuard.exe on a host machine (tests/protection's ProtectedMachine: the real service
// program and host driver placed as an installation places them), driven as a person
// would through `kythost ui`. Every kythost call has a time limit; the destructor ends the
// console and its watching `kythost run` whatever the test did, before the machine is
// shut down and its site unmounted.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/protection/protected_machine.h"

namespace kyt::console::testing {

using protection::testing::Outcome;
using protection::testing::ProtectedMachine;

// One line of `kythost ui controls`.
struct ControlLine {
    std::string kind;
    std::string states;  // "enabled,visible", ...
    std::string text;
    bool Visible() const { return ("," + states + ",").find(",visible,") != std::string::npos; }
};
using Controls = std::map<std::string, ControlLine>;

class ConsoleSession {
  public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    ProtectedMachine& machine() { return machine_; }
    // Writes config.db into the installation folder: the stored form of `plaintext`.
    void WriteConfig(const std::string& plaintext) const { machine_.WriteConfig(plaintext); }
    // Writes the installation folder's config.db as these bytes.
    void WriteConfigBytes(const std::string& bytes) const;
    void RemoveConfig() const;

    // kythost --root ROOT ARGS..., killed after `seconds`.
    Outcome Kythost(const std::vector<std::string>& args, int seconds = 30) const;
    // Starts C:\KytSoft\Guard\KytGuard.exe through a waiting `kythost run` and finds its
    // window; false when none came.
    bool Start();
    const std::string& window() const { return window_; }
    pid_t pid() const { return pid_; }
    bool Running() const;
    // The watcher's "exit code N" once the program has ended, "" when it has not in time.
    std::string ExitReport(int seconds);

    Outcome Ui(const std::string& verb, const std::vector<std::string>& args = {}) const;
    Controls Read() const;
    // Reads the window every 100 ms until `done` holds for what it shows; the last reading.
    Controls WaitFor(const std::function<bool(const Controls&)>& done, double seconds) const;

  private:
    ProtectedMachine machine_;
    std::string window_;
    pid_t pid_ = 0;
    pid_t watcher_ = 0;
    mutable int calls_ = 0;
};

// The text of the control, "" when the window has no such control.
std::string TextOf(const Controls& controls, const std::string& name);
// The cells of row `row` (1-based) of the list control `list`, scrolled into view or not;
// nothing when the list has no such row.
std::vector<std::string> RowOf(const Controls& controls, const std::string& list, int row);
// The six cells of task row `row`: No Kind Path State Deny Except.
std::vector<std::string> RowOf(const Controls& controls, int row);

}  // namespace kyt::console::testing
