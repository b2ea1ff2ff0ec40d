// Days of the interception logs as the service names their files ("2024-03-07"), and the
// arithmetic of the console's day chooser.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kyt::console {

struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
};

// "YYYY-MM-DD" of a real calendar day (years 1601-9999); false for anything else.
bool ParseDay(std::string_view text, Day& out);
std::string DayText(const Day& day);  // "%04d-%02d-%02d"
Day DayOf(const os::LocalTime& time);
// The day `delta` days later (earlier for a negative delta).
Day ShiftDay(const Day& day, int delta);

}  // namespace kyt::console
