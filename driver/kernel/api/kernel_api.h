// Everything the kernel layer uses of Windows: on Windows the real imports, on
// the host the test double in driver/kernel/tests/fake_kernel.cpp.
#pragma once

#include "driver/kernel/api/fltmgr.h"
#include "driver/kernel/api/nt_base.h"
#include "driver/kernel/api/ntoskrnl.h"
