// The machine of kyttool scenario: one fresh host core (InitDriverState ..
// ReleaseAllTables) over the fake kernel of scenario_kernel.h.
#pragma once

#include <ostream>

#include "driver/core/core.h"
#include "tools/kyttool/scenario_kernel.h"
#include "tools/scenario/scenario_machine.h"

namespace kyt::tool::scenario {

class CoreMachine final : public Machine {
  public:
    // The kernel writes its trace lines to this stream, so the stream must outlive the machine.
    explicit CoreMachine(std::ostream& traces) : kernel_(traces) {}

    bool Start() override;
    bool Message(const std::vector<uint8_t>& input, uint32_t outputLength,
                 PortReply& reply) override;
    void AddProcess(uint32_t processId, const ProcessSpec& process) override;
    void AddExistingFile(const std::string& ansiPath) override;
    void SetTime(core::TimeOfDay time) override { kernel_.SetTime(time); }
    bool Request(const RequestSpec& request, bool& denied) override;
    bool Launch(const LaunchSpec& launch, bool& terminated, int32_t& exitStatus) override;
    bool Status(core::CoreStatus& status) override;
    bool Finish() override;
    // Start is the one step that passes on a failure of the core; the other overrides return true,
    // so one text is enough.
    std::string Failure() const override { return "the driver core could not start"; }

  private:
    // Start gives the core the addresses of both members, and later calls pass only state_. The
    // machine must therefore stay at its place in memory once it is started.
    ScenarioKernel kernel_;
    core::DriverState state_{};
};

}  // namespace kyt::tool::scenario
