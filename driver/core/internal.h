// Helpers shared by the core's own files; not part of the public interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"

namespace kyt::core {

// False when ClassifyOperation answers "not examined" whatever the path.
bool ClassExamined(uint8_t majorFunction, uint32_t parameter);

// The process's image path in ANSI into out; false when it cannot be had or
// does not fit in capacity bytes.
bool ImagePathAnsi(KernelServices& services, uintptr_t processId, char* out, uint32_t capacity,
                   uint32_t* length);

// Length of a zero-terminated text within at most limit bytes.
inline uint16_t BoundedLength(const char* text, size_t limit) {
    uint16_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

}  // namespace kyt::core
