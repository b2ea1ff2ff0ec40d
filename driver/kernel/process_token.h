// Whether a process runs with administrator rights, told from its primary
// token in the kernel: LocalSystem and an elevated administrator hold the
// Administrators group enabled; a filtered (UAC) token holds it for deny only
// and an ordinary account not at all.
#pragma once

#include "driver/kernel/api/kernel_api.h"

namespace kyt::kernel {

struct KernelLayer;

// Asked at PASSIVE_LEVEL once per process and kept beside its cached image
// path; false above PASSIVE_LEVEL for a process not asked yet, and when the
// process or its token cannot be had.
bool ProcessIsAdministrator(KernelLayer& layer, uintptr_t processId);

}  // namespace kyt::kernel
