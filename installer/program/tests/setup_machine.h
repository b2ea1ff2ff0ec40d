// A host machine in a temporary folder with the real KytGuardSetup.exe on its drive C:,
// driven as a person would through `kythost ui`. Every kythost call runs under
// `timeout -s KILL`, so a window or service that stops answering cannot hang the suite;
// the destructor kills the installer if it still runs, stops the machine's services, kills
// any program still running from its drives, detaches mounts and removes the folder,
// whatever the test did.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kyt::installer::testing {

std::string ReadFile(const std::string& path);

struct Outcome {
    int status = -1;  // 137 when the time limit killed it
    std::string out;
    std::string err;
};

// One line of `kythost ui controls`.
struct ControlLine {
    std::string kind;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string states;  // "enabled,visible[,readonly][,selected]"
    std::string text;
    bool Has(const std::string& state) const;
};

class SetupMachine {
  public:
    // `initArgs` go to `kythost init` (e.g. "--map", "D:=/srv"); `program` is the host
    // file put on the machine as C:\KytTest\KytGuardSetup.exe.
    explicit SetupMachine(const std::vector<std::string>& initArgs = {},
                          const std::string& program = KYT_SETUP_PROGRAM);
    ~SetupMachine();
    SetupMachine(const SetupMachine&) = delete;
    SetupMachine& operator=(const SetupMachine&) = delete;

    const std::string& root() const { return root_; }
    // The host path of a path on the machine's drives, "C:\A" -> ROOT/drives/C/A.
    std::string HostPath(const std::string& windowsPath) const;

    Outcome Kythost(const std::vector<std::string>& args, int seconds = 30) const;
    // The build's kyttool (its files are host paths), under the same time limit.
    Outcome Kyttool(const std::vector<std::string>& args) const;

    // Starts the installer without waiting and finds its window; false when none came.
    bool StartSetup();
    // The same through a `kythost run` that waits for the program; ExitReport gives its
    // "exit code N" line once the program has ended ("" when it has not within `seconds`).
    bool StartSetupAndWatch();
    std::string ExitReport(double seconds);
    const std::string& window() const { return window_; }
    pid_t setupPid() const { return setupPid_; }
    bool SetupRunning() const;

    // `kythost ui VERB WINDOW ARGS...`.
    Outcome Ui(const std::string& verb, const std::vector<std::string>& args = {}) const;
    std::map<std::string, ControlLine> Controls() const;
    ControlLine Control(const std::string& name) const;
    // Polls every 100 ms until `done` holds or `seconds` have passed.
    static bool WaitUntil(const std::function<bool()>& done, double seconds);
    // The message boxes shown so far, one line each (`kythost boxes`).
    std::string Boxes() const;

  private:
    bool FindWindow();

    std::string folder_;
    std::string root_;
    std::string window_;
    pid_t setupPid_ = 0;
    pid_t watcher_ = 0;
};

}  // namespace kyt::installer::testing
