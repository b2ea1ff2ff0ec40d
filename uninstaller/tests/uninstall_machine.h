// A host machine with a real installation (the installer's worker) whose Uninstall.exe is
// the real uninstaller. The uninstaller runs through `kythost run`, its box answered
// through `kythost answer`; every kythost call runs under `timeout -s KILL`. At its end the
// fixture kills whatever still runs on the machine (a looping batch, a waiting program),
// then the installation fixture shuts the machine down and detaches the mounts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/tests/install_machine.h"

namespace kyt::uninstaller::testing {

struct Outcome {
    int status = -1;  // 137 when the time limit killed it
    std::string out;
};

// Single quotes for sh; the word holds no single quote of its own.
std::string Quoted(const std::string& word);

class UninstallMachine {
  public:
    // Installs into `directory` (a C: path) and waits until the product protects.
    explicit UninstallMachine(const std::string& directory);
    ~UninstallMachine();
    UninstallMachine(const UninstallMachine&) = delete;
    UninstallMachine& operator=(const UninstallMachine&) = delete;

    // Empty when the installation succeeded and protects; else what went wrong.
    const std::string& failure() const { return failure_; }
    const installer::testing::InstallMachine& installed() const { return machine_; }
    const os::host::TempMachine& files() const { return machine_.machine(); }
    // The installation directory below the root ("drives/C/...").
    const std::string& dir() const { return hostDir_; }

    // `sh -c COMMAND` in the test's own view of the drives, under a time limit (the drives
    // may be filtered); its exit status.
    int Shell(const std::string& command) const;
    // A path below the root, quoted for sh.
    std::string HostQuoted(const std::string& relative) const;
    Outcome Kythost(const std::vector<std::string>& args, int seconds = 30) const;
    // Queues `answers`, then runs the uninstaller and waits for it ("exit code N").
    Outcome Uninstall(const std::vector<std::string>& answers) const;
    // Polls every 100 ms until `done` holds or `seconds` have passed.
    static bool WaitUntil(const std::function<bool()>& done, double seconds);

  private:
    installer::testing::InstallMachine machine_;
    std::string directory_;
    std::string hostDir_;
    std::string failure_;
};

}  // namespace kyt::uninstaller::testing
