// Seam area: the local time and the system tick count.
#pragma once

#include <cstdint>

#include "platform/seam.h"

namespace kyt::os {

// Fields as Windows' SYSTEMTIME has them: month 1-12, dayOfWeek 0 = Sunday.
struct LocalTime {
    int year = 0;
    int month = 0;
    int dayOfWeek = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    // Local time minus UTC at this moment, in minutes (+480 for China Standard Time).
    int utcOffsetMinutes = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // Milliseconds since the system started; wraps after 49.7 days like GetTickCount.
    virtual std::uint32_t TickCount() = 0;
};

template <>
Clock& DefaultArea<Clock>();

inline Clock& SystemClock() {
    return Seam<Clock>::Get();
}

}  // namespace kyt::os
