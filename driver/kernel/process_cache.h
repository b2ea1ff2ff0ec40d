// Image paths of the processes the driver has met, found at PASSIVE_LEVEL once
// per process and kept until the process ends: trust and records then need no
// query for each request, and none where the query is not allowed.
#pragma once

#include "driver/core/services.h"
#include "driver/kernel/api/kernel_api.h"

namespace kyt::kernel {

struct KernelLayer;

inline constexpr int32_t kImageCacheSlots = 32;

enum CachedAnswer : uint8_t { kNotAsked = 0, kAnsweredYes = 1, kAnsweredNo = 2 };

struct CachedImage {
    uintptr_t processId;
    WCHAR* units;           // null: a free slot
    ULONG length;           // units
    uint8_t administrator;  // CachedAnswer
};

struct ImageCache {
    CachedImage slots[kImageCacheSlots];
    int32_t next;  // the slot a new process takes (the oldest goes)
};

// A copy of the process's path in a block of its own (freed as the services free
// image paths); false when the process is not in the cache.
bool FindCachedImage(KernelLayer& layer, uintptr_t processId, core::WideText* copy);
void CacheImage(KernelLayer& layer, uintptr_t processId, core::WideText path);
// Whether the cached process was found to run as an administrator: false when
// it was not asked yet (or the process is not in the cache).
bool FindCachedAdministrator(KernelLayer& layer, uintptr_t processId, bool* administrator);
// Kept with the process's image path; nothing when the process is not cached.
void CacheAdministrator(KernelLayer& layer, uintptr_t processId, bool administrator);
// The process ended (or its id is being given to a new one).
void ForgetImage(KernelLayer& layer, uintptr_t processId);
void ForgetAllImages(KernelLayer& layer);

}  // namespace kyt::kernel
