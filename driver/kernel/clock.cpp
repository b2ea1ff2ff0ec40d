// Local time of day. x86 asks the kernel for the system time; x64 reads it
// from the shared user data page, as the kernel's own inline version does.
#include "driver/kernel/kernel_services.h"

namespace kyt::kernel {

#if defined(__i386__)
void QuerySystemTime(LARGE_INTEGER* time) {
    KeQuerySystemTime(time);
}
#else
// KSYSTEM_TIME at +0x14: LowPart, High1Time, High2Time. The kernel writes
// High2Time first and High1Time last, so equal high parts mean an untorn read.
// Ordered loads (plain moves on x86-64) keep the three reads in that order.
void QuerySystemTime(LARGE_INTEGER* time) {
    const volatile uint8_t* field = SharedUserData() + 0x14;
    const volatile ULONG* low = reinterpret_cast<const volatile ULONG*>(field);
    const volatile LONG* high1 = reinterpret_cast<const volatile LONG*>(field + 4);
    const volatile LONG* high2 = reinterpret_cast<const volatile LONG*>(field + 8);
    for (;;) {
        LONG high = __atomic_load_n(high1, __ATOMIC_ACQUIRE);
        ULONG lowPart = __atomic_load_n(low, __ATOMIC_ACQUIRE);
        if (high == __atomic_load_n(high2, __ATOMIC_ACQUIRE)) {
            time->u.LowPart = lowPart;
            time->u.HighPart = high;
            return;
        }
    }
}
#endif

core::TimeOfDay NtKernelServices::LocalTime() {
    LARGE_INTEGER system{};
    LARGE_INTEGER local{};
    TIME_FIELDS fields{};
    QuerySystemTime(&system);
    ExSystemTimeToLocalTime(&system, &local);
    RtlTimeToTimeFields(&local, &fields);
    return core::TimeOfDay{static_cast<uint16_t>(fields.Hour), static_cast<uint16_t>(fields.Minute),
                           static_cast<uint16_t>(fields.Second)};
}

}  // namespace kyt::kernel
