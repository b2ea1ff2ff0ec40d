// Processes and threads of the model and the context a callback runs in: the
// thread (of which process) and the IRQL. A process may lack a process object:
// the scenario format knows ids that no `process` line describes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kernelrun/model/imports.h"
#include "tools/kernelrun/model/kernel_state.h"

namespace kyt::kernelrun {

class Machine;

inline constexpr uint32_t kSystemProcessId = 4;

// The process, created without an object when it is not known yet.
ProcessState& EnsureProcess(Machine& machine, uint32_t processId);
ProcessState* FindProcess(Machine& machine, uint32_t processId);
// Gives the process an object holding its short name where the probe looks.
bool GiveProcessObject(Machine& machine, ProcessState& process);
void SetProcessName(Machine& machine, ProcessState& process, const std::string& shortName);

ThreadState& CurrentThread(Machine& machine);
ProcessState& CurrentProcess(Machine& machine);

// Runs a driver callback on the main thread of processId at irql and checks
// what a callback must leave as it found it: no lock held, no critical region
// entered, no name information or handle it made left open.
class CallbackContext {
  public:
    CallbackContext(Machine& machine, uint32_t processId, uint8_t irql, const char* what);
    ~CallbackContext();
    CallbackContext(const CallbackContext&) = delete;
    CallbackContext& operator=(const CallbackContext&) = delete;

    uint64_t Call(uint64_t function, const std::vector<uint64_t>& args, Conv conv = Conv::kStdcall);

  private:
    Machine& machine_;
    const char* what_;
    uint32_t savedThread_;
    uint8_t savedIrql_;
};

}  // namespace kyt::kernelrun
