// The plain byte copy that KytGuardedCopy guards; never call it on caller memory directly.
#pragma once

#include <stddef.h>

void KytCopyBytes(void* to, const void* from, size_t bytes);
