// The process-creation notify routine, onto the core's launch guard.
#include "driver/kernel/layer.h"

// A new process with a reused id finds no cached path; an ended one leaves
// none behind, not even the one the launch guard has just asked for.
extern "C" void KYT_NTAPI ProcessNotify(HANDLE parentId, HANDLE processId, BOOLEAN create) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(processId);
    kyt::kernel::KernelLayer& layer = kyt::kernel::Layer();
    if (create != 0)
        kyt::kernel::ForgetImage(layer, id);
    kyt::core::OnProcessCreate(layer.state, reinterpret_cast<uintptr_t>(parentId), id, create != 0);
    if (create == 0)
        kyt::kernel::ForgetImage(layer, id);
}
