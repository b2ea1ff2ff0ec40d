/*
 * Tracks the driver's open handles in a table held in the machine's kernel state and keyed by
 * handle value. Opening adds an entry, closing erases it, and misuse of either is reported as a
 * violation naming the routine.
 */
#include "tools/kernelrun/model/handles.h"

#include "tools/kernelrun/model/format.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {

uint64_t OpenHandle(Machine& m, HandleState state, uint32_t attributes, const char* routine) {
    state.kernel = (attributes & kObjKernelHandle) != 0;
    if (!state.kernel) {
        m.Violation(std::string(routine) +
                    " without OBJ_KERNEL_HANDLE puts the handle in process " +
                    std::to_string(CurrentThread(m).processId) + "'s own table");
        // No entry was stored, so 0 is not a handle that needs closing.
        return 0;
    }
    state.openedAt = m.CallSite();
    // Closing does not rewind this counter, so a stale handle does not match a newer one.
    m.kernel.nextHandle += 4;
    const uint64_t value = m.kernel.nextHandle | m.layout().kernelHandleBit;
    m.kernel.handles[value] = state;
    return value;
}

HandleState* FindHandle(Machine& m, uint64_t value) {
    auto it = m.kernel.handles.find(value);
    return it == m.kernel.handles.end() ? nullptr : &it->second;
}

bool CloseHandle(Machine& m, uint64_t value, const char* routine) {
    // Erasing ends the life of any pointer FindHandle returned for this value.
    if (m.kernel.handles.erase(value) == 0) {
        m.Violation(std::string(routine) + " of a handle that is not open (0x" + [&] {
            char text[24];
            std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
            return std::string(text);
        }() + ")");
        return false;
    }
    return true;
}

}  // namespace kyt::kernelrun
