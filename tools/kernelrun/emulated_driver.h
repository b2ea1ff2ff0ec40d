// A driver file running under the emulated kernel: load, DriverEntry, volumes,
// processes and the clock, the service's port connection and messages, file
// requests, process launches, the core's status, unload and what it left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/state.h"
#include "tools/kernelrun/fltmgr/ports.h"
#include "tools/kernelrun/fltmgr/requests.h"
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {

inline constexpr uint32_t kServiceProcessId = 2020;  // KytGdSvc.exe, the port's client

class EmulatedDriver {
  public:
    // Null with the reason when the file cannot be read or loaded.
    static std::unique_ptr<EmulatedDriver> Open(const std::string& path,
                                                const MachineOptions& options, std::string* error);
    static std::unique_ptr<EmulatedDriver> Open(PeFile pe, const MachineOptions& options,
                                                std::string* error);
    ~EmulatedDriver();

    Machine& machine() { return *machine_; }
    bool halted() const { return machine_->halted(); }
    const std::string& haltReason() const { return machine_->haltReason(); }

    // DriverEntry; its status (0 after a halt: see halted()).
    uint32_t Start();
    bool loaded() const { return loaded_; }

    size_t Mount(const VolumeSpec& spec);
    // A process the driver can open, with its short name (code page 936) in its object;
    // administrator: its token holds the Administrators group enabled.
    void DefineProcess(uint32_t processId, const std::string& shortName,
                       const std::u16string& imagePath, bool administrator = true);
    void SetTime(int hour, int minute, int second);

    // The service connects to "\Kyt_New_FilterPort"; the status of the attempt.
    uint32_t Connect(uint32_t processId = kServiceProcessId);
    bool connected() const { return client_ != 0; }
    uint32_t Send(const ClientBuffer& input, const ClientBuffer& output, uint32_t* returned,
                  std::vector<uint8_t>* reply);
    void Disconnect();

    bool Request(const Request& request, RequestResult* result);
    // Every notify routine sees the creation (or exit); whether the new process
    // was terminated and with which status.
    bool Launch(uint32_t parentId, uint32_t processId, bool create, uint32_t creatorId,
                bool* terminated, int32_t* exitStatus);
    // The core's own GetCoreStatus, run in the driver.
    bool Status(core::CoreStatus* status);

    // FilterUnload as the Filter Manager calls it (client still connected or
    // not); false when it refused or faulted.
    bool Unload(uint32_t* status);
    // What the driver holds now: after a failed DriverEntry or an unload, each
    // line is a leak.
    std::vector<std::string> Holdings() const;

  private:
    EmulatedDriver(PeFile pe);

    PeFile pe_;
    std::unique_ptr<Machine> machine_;
    uint64_t client_ = 0;
    bool loaded_ = false;
};

}  // namespace kyt::kernelrun
