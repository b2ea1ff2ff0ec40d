// Pool memory and the three reader-writer locks. A lock is held inside a
// critical region, so the holder cannot be suspended while others wait on it.
#include "driver/kernel/kernel_services.h"
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

NtKernelServices services;

ERESOURCE* Resource(core::LockId lock) {
    return &Layer().locks[static_cast<int>(lock)];
}

}  // namespace

core::KernelServices& Services() {
    return services;
}

// Paged pool only where the calling level may touch it.
void* NtKernelServices::Allocate(core::PoolType type, size_t bytes, uint32_t tag) {
    bool paged = type == core::PoolType::kPaged && CurrentIrql() <= APC_LEVEL;
    return ExAllocatePoolWithTag(paged ? PagedPool : NonPagedType(), bytes, tag);
}

void NtKernelServices::Free(void* block, uint32_t tag) {
    ExFreePoolWithTag(block, tag);
}

bool NtKernelServices::TryAcquireShared(core::LockId lock) {
    KeEnterCriticalRegion();
    if (ExAcquireResourceSharedLite(Resource(lock), 0) != 0)
        return true;
    KeLeaveCriticalRegion();
    return false;
}

void NtKernelServices::ReleaseShared(core::LockId lock) {
    ExReleaseResourceLite(Resource(lock));
    KeLeaveCriticalRegion();
}

void NtKernelServices::AcquireExclusive(core::LockId lock) {
    KeEnterCriticalRegion();
    ExAcquireResourceExclusiveLite(Resource(lock), 1);
}

void NtKernelServices::ReleaseExclusive(core::LockId lock) {
    ExReleaseResourceLite(Resource(lock));
    KeLeaveCriticalRegion();
}

// Counts exclusive holds too.
bool NtKernelServices::HeldByCurrentThread(core::LockId lock) {
    return ExIsResourceAcquiredSharedLite(Resource(lock)) != 0;
}

}  // namespace kyt::kernel
