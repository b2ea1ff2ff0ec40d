// Windows clock: the system time in the local time zone, and GetTickCount.
#include <windows.h>

#include <cstdint>

#include "platform/clock.h"

namespace kyt::os {
namespace {

std::int64_t FileTimeOf(const SYSTEMTIME& time) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) |
                                     file.dwLowDateTime);
}

// Whole minutes from `utc` to `local` (100 ns units).
int MinutesBetween(const SYSTEMTIME& utc, const SYSTEMTIME& local) {
    return static_cast<int>((FileTimeOf(local) - FileTimeOf(utc)) / 600000000);
}

class Win32Clock final : public Clock {
  public:
    LocalTime Now() override {
        // One reading of UTC converted, so the local time and its offset always agree.
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        // The current time zone's rules; a time GetSystemTime gave is always converted.
        SYSTEMTIME st{};
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &st);
        LocalTime t;
        t.year = st.wYear;
        t.month = st.wMonth;
        t.dayOfWeek = st.wDayOfWeek;
        t.day = st.wDay;
        t.hour = st.wHour;
        t.minute = st.wMinute;
        t.second = st.wSecond;
        t.milliseconds = st.wMilliseconds;
        t.utcOffsetMinutes = MinutesBetween(utc, st);
        return t;
    }

    // Milliseconds since Windows started. The 32-bit count wraps to 0 after about 49.7 days, so
    // measure spans by unsigned subtraction instead of comparing two counts.
    std::uint32_t TickCount() override { return GetTickCount(); }
};

}  // namespace

template <>
Clock& DefaultArea<Clock>() {
    static Win32Clock clock;
    return clock;
}

}  // namespace kyt::os
