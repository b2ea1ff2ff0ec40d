// Interrupt request levels the model uses, and their names in reports.
#pragma once

#include <cstdint>

namespace kyt::kernelrun {

inline constexpr uint8_t kPassiveLevel = 0;
inline constexpr uint8_t kApcLevel = 1;
inline constexpr uint8_t kDispatchLevel = 2;
inline constexpr uint8_t kAnyLevel = 31;  // HIGH_LEVEL: the routine has no limit

inline const char* IrqlName(uint8_t irql) {
    switch (irql) {
        case kPassiveLevel:
            return "PASSIVE_LEVEL";
        case kApcLevel:
            return "APC_LEVEL";
        case kDispatchLevel:
            return "DISPATCH_LEVEL";
        default:
            return "a device level";
    }
}

}  // namespace kyt::kernelrun
