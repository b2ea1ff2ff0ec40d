/*
 * Checks the day arithmetic behind the daily log: text is parsed to a Day, shifted by whole days
 * and written back. Both tests are tables of texts, so a new edge case is one more row.
 */
#include "console/state/log_day.h"

#include <gtest/gtest.h>

namespace kyt::console {
namespace {

// Ten characters are not enough: the slashes and the leading plus sign fail as well. 1600-12-31 is
// a real date but lies below the accepted range.
TEST(LogDay, ReadsOnlyRealCalendarDays) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"2024-03-07", true},  {"2024-02-29", true},  {"2023-02-29", false},  {"2024-04-31", false},
        {"2024-13-01", false}, {"2024-00-10", false}, {"2024-3-7", false},    {"2024/03/07", false},
        {"1600-12-31", false}, {"", false},           {"2024-03-07 ", false}, {"+024-03-07", false},
    };
    for (const auto& c : cases) {
        Day day;
        EXPECT_EQ(ParseDay(c.text, day), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(DayText(day), c.text);
        }
    }
}

// Both century rules are covered: 2000 is a leap year, 1900 is not, so 1900-02-28 plus one is
// March 1.
TEST(LogDay, ShiftsAcrossMonthsYearsAndLeapDays) {
    const struct {
        const char* from;
        int delta;
        const char* to;
    } cases[] = {
        {"2024-03-01", -1, "2024-02-29"}, {"2023-03-01", -1, "2023-02-28"},
        {"2024-12-31", 1, "2025-01-01"},  {"2025-01-01", -1, "2024-12-31"},
        {"2000-02-28", 1, "2000-02-29"},  {"1900-02-28", 1, "1900-03-01"},
        {"2026-12-25", 7, "2027-01-01"},  {"2026-12-25", 0, "2026-12-25"},
    };
    for (const auto& c : cases) {
        Day day;
        ASSERT_TRUE(ParseDay(c.from, day));
        EXPECT_EQ(DayText(ShiftDay(day, c.delta)), c.to) << c.from << " " << c.delta;
    }
}

}  // namespace
}  // namespace kyt::console
