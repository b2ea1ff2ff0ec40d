// Where everything lives in the guest's address space, per width. Kernel-mode
// things sit in the upper half as on Windows; client buffers in the user half.
// The driver is never put at its preferred base, so its relocations are used.
#pragma once

#include <cstdint>

#include "tools/kernelrun/cpu/cpu.h"

namespace kyt::kernelrun {

struct Layout {
    uint64_t userBase;    // client buffers, one mapping each
    uint64_t userEnd;     // first kernel address
    uint64_t imageBase;   // the driver
    uint64_t thunkBase;   // one 16-byte stub per import
    uint64_t trapBase;    // return addresses of the engine's calls
    uint64_t stackBase;   // the kernel stack's lowest byte (a guard page below)
    uint64_t stackBytes;  // as Windows gives a thread: 12 KB x86, 24 KB x64
    uint64_t heapBase;    // pool and the model's own objects
    uint64_t heapLimit;
    uint64_t objectBase;       // page-sized objects: process objects, the PCR
    uint64_t opaqueBase;       // handles the driver must never dereference (unmapped)
    uint64_t sharedUserData;   // KUSER_SHARED_DATA, read-only
    uint64_t kernelHandleBit;  // set in every kernel handle value
};

inline const Layout& LayoutFor(Width width) {
    static constexpr Layout k32{0x00400000, 0x80000000, 0x9E400000, 0x8F000000, 0x8F100000,
                                0x8E000000, 0x3000,     0xA0000000, 0xE0000000, 0x8C000000,
                                0xF0000000, 0xFFDF0000, 0x80000000};
    static constexpr Layout k64{0x0000000010000000ull,
                                0xFFFF800000000000ull,
                                0xFFFFF80563A00000ull,
                                0xFFFFF80500000000ull,
                                0xFFFFF80500100000ull,
                                0xFFFFD00012340000ull,
                                0x6000,
                                0xFFFFA00000000000ull,
                                0xFFFFA01000000000ull,
                                0xFFFFC00000000000ull,
                                0xFFFFE00000000000ull,
                                0xFFFFF78000000000ull,
                                0xFFFFFFFF80000000ull};
    return width == Width::k64 ? k64 : k32;
}

}  // namespace kyt::kernelrun
