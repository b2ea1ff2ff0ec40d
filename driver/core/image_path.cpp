/*
 * Borrows the process's image path as wide text, converts it into the caller's buffer and gives
 * the wide text back whether or not conversion succeeded.
 */
#include "driver/core/internal.h"

namespace kyt::core {

bool ImagePathAnsi(KernelServices& services, uintptr_t processId, char* out, uint32_t capacity,
                   uint32_t* length) {
    *length = 0;
    WideText wide{};
    if (!services.GetProcessImagePath(processId, &wide))
        return false;
    bool converted = services.WideToAnsi(wide, out, capacity, length);
    services.ReleaseProcessImagePath(&wide);
    if (!converted || *length > capacity) {
        *length = 0;
        return false;
    }
    return true;
}

}  // namespace kyt::core
