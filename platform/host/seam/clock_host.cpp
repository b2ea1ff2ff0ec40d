// Host clock: the local time zone of the Linux machine and its monotonic clock.
#include <sys/time.h>
#include <time.h>

#include "platform/clock.h"

namespace kyt::os {
namespace {

class HostClock final : public Clock {
  public:
    LocalTime Now() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm parts{};
        localtime_r(&now.tv_sec, &parts);
        LocalTime t;
        t.year = parts.tm_year + 1900;
        t.month = parts.tm_mon + 1;
        t.dayOfWeek = parts.tm_wday;
        t.day = parts.tm_mday;
        t.hour = parts.tm_hour;
        t.minute = parts.tm_min;
        t.second = parts.tm_sec;
        t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
        t.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
        return t;
    }

    std::uint32_t TickCount() override {
        timespec up{};
        // CLOCK_BOOTTIME, unlike CLOCK_MONOTONIC, also counts time spent suspended.
        clock_gettime(CLOCK_BOOTTIME, &up);
        auto ms = static_cast<std::uint64_t>(up.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(up.tv_nsec / 1000000);
        // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
        return static_cast<std::uint32_t>(ms);
    }
};

}  // namespace

template <>
Clock& DefaultArea<Clock>() {
    static HostClock clock;
    return clock;
}

}  // namespace kyt::os
