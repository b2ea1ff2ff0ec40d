#include "driver/kernel/process_cache.h"

#include "driver/core/bytes.h"
#include "driver/kernel/kernel_services.h"
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

// The cache's own ERESOURCE; readers and writers alike run at PASSIVE or APC_LEVEL.
class CacheLock {
  public:
    CacheLock(KernelLayer& layer, bool exclusive) : resource_(&layer.locks[kImageCacheLock]) {
        KeEnterCriticalRegion();
        if (exclusive)
            ExAcquireResourceExclusiveLite(resource_, 1);
        else
            ExAcquireResourceSharedLite(resource_, 1);
    }
    ~CacheLock() {
        ExReleaseResourceLite(resource_);
        KeLeaveCriticalRegion();
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

  private:
    ERESOURCE* resource_;
};

void Empty(CachedImage& slot) {
    if (slot.units != nullptr)
        ExFreePoolWithTag(slot.units, kImagePathTag);
    slot = CachedImage{0, nullptr, 0, kNotAsked};
}

WCHAR* Copy(const WCHAR* units, ULONG length) {
    void* block = ExAllocatePoolWithTag(NonPagedType(), length * 2 + 2, kImagePathTag);
    if (block != nullptr)
        core::CopyBytes(block, units, length * 2);
    return static_cast<WCHAR*>(block);
}

}  // namespace

bool FindCachedImage(KernelLayer& layer, uintptr_t processId, core::WideText* copy) {
    CacheLock lock(layer, false);
    for (const CachedImage& slot : layer.images.slots) {
        if (slot.units == nullptr || slot.processId != processId)
            continue;
        WCHAR* units = Copy(slot.units, slot.length);
        if (units == nullptr)
            return false;
        *copy = core::WideText{units, slot.length};
        return true;
    }
    return false;
}

void CacheImage(KernelLayer& layer, uintptr_t processId, core::WideText path) {
    WCHAR* units = Copy(path.units, path.length);
    if (units == nullptr)
        return;  // asked again next time
    CacheLock lock(layer, true);
    CachedImage& slot = layer.images.slots[layer.images.next];
    layer.images.next = (layer.images.next + 1) % kImageCacheSlots;
    Empty(slot);
    slot = CachedImage{processId, units, path.length, kNotAsked};
}

bool FindCachedAdministrator(KernelLayer& layer, uintptr_t processId, bool* administrator) {
    CacheLock lock(layer, false);
    for (const CachedImage& slot : layer.images.slots) {
        if (slot.units == nullptr || slot.processId != processId || slot.administrator == kNotAsked)
            continue;
        *administrator = slot.administrator == kAnsweredYes;
        return true;
    }
    return false;
}

void CacheAdministrator(KernelLayer& layer, uintptr_t processId, bool administrator) {
    CacheLock lock(layer, true);
    for (CachedImage& slot : layer.images.slots) {
        if (slot.units != nullptr && slot.processId == processId)
            slot.administrator = administrator ? kAnsweredYes : kAnsweredNo;
    }
}

void ForgetImage(KernelLayer& layer, uintptr_t processId) {
    CacheLock lock(layer, true);
    for (CachedImage& slot : layer.images.slots) {
        if (slot.units != nullptr && slot.processId == processId)
            Empty(slot);
    }
}

void ForgetAllImages(KernelLayer& layer) {
    for (CachedImage& slot : layer.images.slots)
        Empty(slot);
}

}  // namespace kyt::kernel
