// The machine of kytkernel scenario: a driver file under the emulated kernel.
// Rule sets and commands go through the driver's port from the service's
// process, requests become callback data on the volume their path names,
// processes and the clock are the kernel model's, and the run ends with the
// driver unloaded while the service is still connected, nothing left behind.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "tools/kernelrun/emulated_driver.h"
#include "tools/scenario/scenario_machine.h"

namespace kyt::kernelrun {

class EmulatedMachine final : public tool::scenario::Machine {
  public:
    EmulatedMachine(std::string driverPath, std::ostream& traces);

    bool Start() override;
    bool Message(const std::vector<uint8_t>& input, uint32_t outputLength,
                 tool::scenario::PortReply& reply) override;
    void AddProcess(uint32_t processId, const tool::scenario::ProcessSpec& process) override;
    void AddExistingFile(const std::string& ansiPath) override;
    void SetTime(core::TimeOfDay time) override;
    bool Request(const tool::scenario::RequestSpec& request, bool& denied) override;
    bool Launch(const tool::scenario::LaunchSpec& launch, bool& terminated,
                int32_t& exitStatus) override;
    bool Status(core::CoreStatus& status) override;
    bool Finish() override;
    std::string Failure() const override;

    EmulatedDriver* driver() { return driver_.get(); }

  private:
    bool Broke();

    std::string path_;
    std::ostream& traces_;
    std::unique_ptr<EmulatedDriver> driver_;
    std::string failure_;
};

// The request a scenario line describes, as the Filter Manager would deliver it.
Request RequestFor(Width width, const tool::scenario::RequestSpec& spec);

}  // namespace kyt::kernelrun
