// Where the kernel keeps a process's short image name: found by looking for
// "System" in the System process's object (DriverEntry runs in it), or taken
// from a table of builds.
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

constexpr int32_t kProbeEnd = 0x3000;
constexpr int32_t kNameBytes = 6;
constexpr uintptr_t kPageSize = 0x1000;

bool NameAt(const volatile char* p) {
    static constexpr char kUpper[] = "System";
    static constexpr char kLower[] = "system";
    bool upper = true;
    bool lower = true;
    for (int32_t i = 0; i < kNameBytes; ++i) {
        char c = p[i];
        upper = upper && c == kUpper[i];
        lower = lower && c == kLower[i];
    }
    return upper || lower;
}

}  // namespace

int32_t ProbeProcessNameOffset() {
    const volatile char* base = reinterpret_cast<const volatile char*>(IoGetCurrentProcess());
    if (base == nullptr)
        return 0;
    // The scan may run past the end of the object; it stops at the first page
    // that is not mapped instead of faulting there.
    uintptr_t start = reinterpret_cast<uintptr_t>(base);
    uintptr_t checkedEnd = start & ~(kPageSize - 1);
    for (int32_t offset = 0; offset < kProbeEnd; ++offset) {
        uintptr_t needed = start + static_cast<uintptr_t>(offset + kNameBytes);
        for (; checkedEnd < needed; checkedEnd += kPageSize) {
            if (MmIsAddressValid(reinterpret_cast<void*>(checkedEnd)) == 0)
                return 0;
        }
        if (NameAt(base + offset))
            return offset;  // a match at 0 counts as none
    }
    return 0;
}

// The process object's layout differs between the widths: x86_64 builds have
// their own offsets (only 3790, Windows Server 2003 and XP x64, is known).
int32_t ProcessNameOffsetByBuild() {
    ULONG major = 0;
    ULONG minor = 0;
    ULONG build = 0;
    PsGetVersion(&major, &minor, &build, nullptr);
#if defined(__x86_64__)
    return build == 3790 ? 0x268 : 0;
#else
    switch (build) {
        case 2195:
            return 0x1FC;
        case 2600:
            return 0x174;
        case 3790:
            return 0x164;
        default:
            return 0;
    }
#endif
}

}  // namespace kyt::kernel
