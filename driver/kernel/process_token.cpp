#include "driver/kernel/process_token.h"

#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

// SeTokenIsAdmin counts the Administrators group only where it is enabled.
bool TokenIsAdministrator(uintptr_t processId, bool* administrator) {
    PEPROCESS process = nullptr;
    if (PsLookupProcessByProcessId(reinterpret_cast<HANDLE>(processId), &process) !=
            STATUS_SUCCESS ||
        process == nullptr) {
        return false;
    }
    void* token = PsReferencePrimaryToken(process);
    if (token != nullptr) {
        *administrator = SeTokenIsAdmin(token) != 0;
        ObfDereferenceObject(token);
    }
    ObfDereferenceObject(process);
    return token != nullptr;
}

}  // namespace

bool ProcessIsAdministrator(KernelLayer& layer, uintptr_t processId) {
    bool administrator = false;
    if (FindCachedAdministrator(layer, processId, &administrator))
        return administrator;
    if (CurrentIrql() != PASSIVE_LEVEL || !TokenIsAdministrator(processId, &administrator))
        return false;
    CacheAdministrator(layer, processId, administrator);
    return administrator;
}

}  // namespace kyt::kernel
