// The process-creation notify routine, onto the core's launch guard.
#include "driver/kernel/layer.h"

extern "C" void KYT_NTAPI ProcessNotify(HANDLE parentId, HANDLE processId, BOOLEAN create) {
    kyt::core::OnProcessCreate(kyt::kernel::Layer().state, reinterpret_cast<uintptr_t>(parentId),
                               reinterpret_cast<uintptr_t>(processId), create != 0);
}
