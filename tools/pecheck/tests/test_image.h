// Builds small synthetic driver images: headers, a code section and an import section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pecheck/driver_check.h"

namespace kyt::pecheck::test {

struct TestModule {
    std::string name;
    std::vector<std::string> functions;  // "#N" imports by ordinal
};

struct TestImageSpec {
    Width width = Width::I686;
    std::uint16_t subsystem = kSubsystemNative;
    std::uint32_t entryPoint = 0x1000;
    bool relocsStripped = false;
    std::vector<TestModule> modules = {{"ntoskrnl.exe", {"ExAllocatePoolWithTag", "DbgPrint"}},
                                       {"FLTMGR.SYS", {"FltRegisterFilter"}}};
};

// Layout of every built image (file offsets and addresses).
inline constexpr std::uint32_t kTextRva = 0x1000, kTextRaw = 0x200;
inline constexpr std::uint32_t kIdataRva = 0x2000, kIdataRaw = 0x400, kSectionRaw = 0x200;
// The import section is larger in memory than in the file: a zero-filled tail.
inline constexpr std::uint32_t kIdataVirtualSize = 0x400;

// The image with a valid checksum.
Bytes BuildImage(const TestImageSpec& spec);

void PutU16(Bytes& file, std::size_t at, std::uint32_t value);
void PutU32(Bytes& file, std::size_t at, std::uint32_t value);

}  // namespace kyt::pecheck::test
