#include "driver/kernel/seh/copy_bytes.h"

void KytCopyBytes(void* to, const void* from, size_t bytes) {
    // Byte by byte through volatile pointers: the compiler must not turn the loop into a
    // memcpy call or merge the accesses.
    volatile unsigned char* out = (volatile unsigned char*)to;
    const volatile unsigned char* in = (const volatile unsigned char*)from;
    for (size_t i = 0; i < bytes; ++i)
        out[i] = in[i];
}
