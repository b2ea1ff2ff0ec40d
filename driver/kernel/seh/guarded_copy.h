// Fault-safe copy of caller memory for the kernel layer. g++ has no structured exception
// handling, so the copy is built by clang as SEH code and linked into the driver.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies `bytes` bytes; 0, or the status of the access fault (e.g. 0xC0000005) that
// stopped it, in which case `to` holds a partial copy. NTSTATUS is a 32-bit long on Windows.
long KytGuardedCopy(void* to, const void* from, size_t bytes);

#ifdef __cplusplus
}
#endif
