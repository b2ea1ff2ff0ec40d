// Built with clang as SEH code: an access fault inside the copy ends up in the __except
// block with its status instead of stopping the machine.
#include "driver/kernel/seh/guarded_copy.h"

#include "driver/kernel/seh/copy_bytes.h"

// Keeps the fault's status while the filter runs. Read in the __except block, the code
// depends on the handler passing it through the unwind (Wine's x86_64 one passes 0).
static int TakeFault(long code, volatile long* status) {
    *status = code;
    return 1;  // EXCEPTION_EXECUTE_HANDLER
}

long KytGuardedCopy(void* to, const void* from, size_t bytes) {
    volatile long status = 0;
    // clang guards only calls, not single loads, inside __try; the copy is therefore a call
    // into another object, which the compiler cannot prove free of faults.
    __try {
        KytCopyBytes(to, from, bytes);
    } __except (TakeFault((long)_exception_code(), &status)) {
    }
    return status;
}
