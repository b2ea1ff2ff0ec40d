/*
 * Checks, prints and shifts calendar days by way of a day number. DaysFromCivil and CivilFromDays
 * are inverses for real dates; ParseDay uses the round trip to reject impossible dates, and
 * ShiftDay adds its delta in between. ShiftDay does not apply ParseDay's lower limit of 1601.
 */
#include "console/state/log_day.h"

#include <cstdio>

namespace kyt::console {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day within that year, March 1 being 0. For 2024-03-01 era is 5, yoe 24, doy 0 and doe 8766,
    // so the result is 730485 + 8766 - 719468 = 19783.
    const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Day CivilFromDays(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    Day day;
    day.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    day.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    day.year = static_cast<int>(yoe + era * 400 + (day.month <= 2 ? 1 : 0));
    return day;
}

// Does not check the length; ParseDay tests for 10 characters before calling it.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

bool ParseDay(std::string_view text, Day& out) {
    Day day;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, day.year) ||
        !Digits(text, 5, 2, day.month) || !Digits(text, 8, 2, day.day)) {
        return false;
    }
    if (day.year < 1601 || day.month < 1 || day.month > 12 || day.day < 1) {
        return false;
    }
    // An overlong day runs into a later month: 2023-02-30 comes back as March 2.
    const Day back = CivilFromDays(DaysFromCivil(day.year, day.month, day.day));
    if (back.month != day.month || back.day != day.day) {
        return false;  // the 31st of a shorter month, February 29 of a common year
    }
    out = day;
    return true;
}

std::string DayText(const Day& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

Day DayOf(const os::LocalTime& time) {
    return Day{time.year, time.month, time.day};
}

Day ShiftDay(const Day& day, int delta) {
    return CivilFromDays(DaysFromCivil(day.year, day.month, day.day) + delta);
}

}  // namespace kyt::console
