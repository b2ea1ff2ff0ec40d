// The two shipped driver files under the emulated kernel, for the suites: open
// one by width, build port messages and rule sets, send them as the service.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/core/wire.h"
#include "tools/kernelrun/emulated_driver.h"

namespace kyt::kernelrun::testing {

std::string DriverPath(Width width);
std::string WidthName(const ::testing::TestParamInfo<Width>& info);

// Opened, not started; traces (when given) collects DbgPrint texts. Fails the
// test when the file cannot be loaded.
std::unique_ptr<EmulatedDriver> OpenDriver(Width width, MachineOptions options = {},
                                           std::vector<std::string>* traces = nullptr);
// Opened, DriverEntry succeeded, the service connected.
std::unique_ptr<EmulatedDriver> StartDriver(Width width, MachineOptions options = {});

std::vector<uint8_t> Message(int32_t command, const void* payload, size_t length);

struct Reply {
    uint32_t status = 0;
    uint32_t returned = 0;
    std::vector<uint8_t> bytes;
};
Reply Send(EmulatedDriver& driver, const std::vector<uint8_t>& message, uint32_t outputLength = 0);

// One rule forbidding what deny names ("modify", "delete,rename", ...) under path,
// protection and recording on.
struct RuleSpec {
    std::string path;
    std::string deny;
    std::vector<std::string> exceptions;
    std::string allow;
};
inline RuleSpec Rule(std::string path, std::string deny) {
    RuleSpec rule;
    rule.path = std::move(path);
    rule.deny = std::move(deny);
    return rule;
}
std::unique_ptr<wire::RuleSetImage> RuleSet(const std::vector<RuleSpec>& rules,
                                            bool recording = true);
// Sends it (command 0) and applies it with a harmless request.
void LoadRules(EmulatedDriver& driver, const std::vector<RuleSpec>& rules, bool recording = true);

// A write (IRP_MJ_WRITE) of path by process pid; whether it was refused.
bool WriteRefused(EmulatedDriver& driver, const std::string& path, uint32_t pid);
// The request's outcome: refused (completed in its pre-operation callback or
// cancelled after the create) with STATUS_ACCESS_DENIED.
bool Refused(EmulatedDriver& driver, const Request& request);

// Command 1 with the installation folder, command 3 with "X:=DEVICE" pairs.
void SetPrefix(EmulatedDriver& driver, const std::string& prefix);
void SetDriveMap(EmulatedDriver& driver,
                 const std::vector<std::pair<std::string, std::string>>& map);
// Command 2: the queued records, each ending in "{#}", in code page 936.
std::string Drain(EmulatedDriver& driver);

class EachDriver : public ::testing::TestWithParam<Width> {};

}  // namespace kyt::kernelrun::testing
