// A host machine for whole installations: the worker runs in kyt_installer_runner (its
// own process, with the real payload) under a time limit; the fixture reads the machine
// in-process only while no filter is mounted, probes the mounted drives in children under
// `timeout`, and at its end shuts the machine down and detaches any mount left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/dialogs/box_records.h"
#include "platform/tests/temp_machine.h"

namespace kyt::installer::testing {

struct RunResult {
    int status = -1;  // the runner's exit status; -1 when it had to be killed
    std::string output;
};

class InstallMachine {
  public:
    explicit InstallMachine(const os::host::MachineOptions& options = {});
    ~InstallMachine();
    InstallMachine(const InstallMachine&) = delete;
    InstallMachine& operator=(const InstallMachine&) = delete;

    const os::host::TempMachine& machine() const { return machine_; }
    // The worker with `answers` queued for its message boxes ("yes", "no", ...); `fault`
    // names a step that fails on purpose (the runner's fail=STEP).
    RunResult Install(const std::string& directory, const std::vector<std::string>& answers,
                      bool desktopShortcut = true, const std::string& fault = "") const;
    std::vector<os::host::BoxRecord> Boxes() const;
    // Every debugger text so far, one a line, as the programs wrote them.
    std::string Traces() const;
    bool WaitForTrace(const std::string& text, double seconds) const;

    // The service's state through the service manager (0 when it cannot be queried).
    std::uint32_t ServiceState(const std::string& name) const;
    // Waits until a file of the marker name on D: is refused: the driver runs with the
    // service's first rule set.
    bool WaitForProtection(double seconds) const;
    // Waits until the service has marked its start good (SYSOK=1 in KytGuard.db, a second
    // after its first configuration pass); a product stopped before that would start its
    // driver five minutes late the next time (the crash guard).
    bool WaitForGoodStart(double seconds) const;
    // Waits until appending to the file below the root is refused (a task in force).
    bool WaitForRefusedWrite(const std::string& relative, double seconds) const;
    // Stops the application service and the driver, and waits until no drive is mounted.
    bool StopProduct() const;
    bool Mounted() const;

    // Registry texts and numbers of HKLM; nothing when the value cannot be read.
    std::optional<std::u16string> Text(const std::u16string& key, const std::u16string& value,
                                       std::uint32_t view = 0) const;
    std::optional<std::uint32_t> Number(const std::u16string& key,
                                        const std::u16string& value) const;

  private:
    os::host::TempMachine machine_;
};

}  // namespace kyt::installer::testing
