// Built with clang as SEH code: an access fault inside the copy ends up in the __except
// block with its status instead of stopping the machine.
#include "driver/kernel/seh/guarded_copy.h"

#include "driver/kernel/seh/copy_bytes.h"

long KytGuardedCopy(void* to, const void* from, size_t bytes) {
    long status = 0;
    // clang guards only calls, not single loads, inside __try; the copy is therefore a call
    // into another object, which the compiler cannot prove free of faults.
    __try {
        KytCopyBytes(to, from, bytes);
    } __except (1 /* EXCEPTION_EXECUTE_HANDLER */) {
        status = (long)_exception_code();
    }
    return status;
}
