// Byte copies, image fields and atomic flags of the core.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kyt::core {

// The compiler's own memcpy/memset: inlined where small, otherwise calls that
// the kernel exports (ntoskrnl) and the host C library provides.
inline void CopyBytes(void* to, const void* from, size_t n) {
    if (n != 0)
        __builtin_memcpy(to, from, n);
}

inline void FillZero(void* to, size_t n) {
    if (n != 0)
        __builtin_memset(to, 0, n);
}

// A little-endian 32-bit field of a rule-set image, at any alignment.
inline int32_t ReadInt32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// Flags and counters shared between threads. Sequentially consistent, so the
// append/drain handshake of the record queue sees one side or the other.
inline uint8_t LoadFlag(const uint8_t& flag) {
    return __atomic_load_n(&flag, __ATOMIC_SEQ_CST);
}
inline void StoreFlag(uint8_t& flag, uint8_t value) {
    __atomic_store_n(&flag, value, __ATOMIC_SEQ_CST);
}
inline uint8_t ExchangeFlag(uint8_t& flag, uint8_t value) {
    return __atomic_exchange_n(&flag, value, __ATOMIC_SEQ_CST);
}
inline int32_t LoadCount(const int32_t& n) {
    return __atomic_load_n(&n, __ATOMIC_SEQ_CST);
}
inline void StoreCount(int32_t& n, int32_t value) {
    __atomic_store_n(&n, value, __ATOMIC_SEQ_CST);
}
inline void AddCount(int32_t& n, int32_t delta) {
    __atomic_add_fetch(&n, delta, __ATOMIC_SEQ_CST);
}

}  // namespace kyt::core
