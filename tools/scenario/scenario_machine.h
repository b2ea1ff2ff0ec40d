// What the lines of a scenario drive: a decision core with the machine around
// it. kyttool gives the host core with a fake kernel; kytkernel gives a driver
// file running under the emulated kernel. Both take and answer the same facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/services.h"
#include "driver/core/state.h"

namespace kyt::tool::scenario {

struct PortReply {
    uint32_t status = 0;
    uint32_t returned = 0;
    std::vector<uint8_t> output;  // the whole output buffer
};

struct ProcessSpec {
    std::string shortName;      // code page 936
    std::u16string imagePath;   // device form
    bool administrator = true;  // runs with administrator rights
};

struct RequestSpec {
    uint8_t majorFunction = 0;
    uint32_t parameter = 0;  // create options word or information class
    std::string path;        // code page 936, without trailing "\"
    uint32_t processId = 0;
    bool fileObjectValid = true;
    bool targetPresent = false;
    std::u16string target;  // the rename target as the caller wrote it
};

struct LaunchSpec {
    uint32_t parentId = 0;
    uint32_t processId = 0;
    uint32_t creatorId = 0;
    bool create = false;
};

// Calls that return false stop the run: the machine broke (a driver fault, a
// model violation, a leak) and Failure() tells how.
class Machine {
  public:
    virtual ~Machine() = default;
    virtual bool Start() = 0;
    // input empty: no input buffer; outputLength 0: no output buffer.
    virtual bool Message(const std::vector<uint8_t>& input, uint32_t outputLength,
                         PortReply& reply) = 0;
    virtual void AddProcess(uint32_t processId, const ProcessSpec& process) = 0;
    virtual void AddExistingFile(const std::string& ansiPath) = 0;
    virtual void SetTime(core::TimeOfDay time) = 0;
    virtual bool Request(const RequestSpec& request, bool& denied) = 0;
    virtual bool Launch(const LaunchSpec& launch, bool& terminated, int32_t& exitStatus) = 0;
    virtual bool Status(core::CoreStatus& status) = 0;
    // Releases everything; false when something was left behind.
    virtual bool Finish() = 0;
    virtual std::string Failure() const = 0;
};

}  // namespace kyt::tool::scenario
