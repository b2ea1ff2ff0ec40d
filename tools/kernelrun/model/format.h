// Small text helpers for reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kyt::kernelrun {

// The longest result is 0x, 16 digits and the terminator, 19 characters.
inline std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Pads to eight digits: 5 becomes 0x00000005.
inline std::string Status(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace kyt::kernelrun
