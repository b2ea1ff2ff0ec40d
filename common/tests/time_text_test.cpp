/*
 * Fixes the clock through a fake seam, so that time stamps and the digits seeded from the tick
 * count can be compared with exact values.
 */
#include <gtest/gtest.h>

#include "common/tests/fakes.h"
#include "common/text.h"

namespace kyt {
namespace {

TEST(TimeText, StampsAreZeroPadded) {
    testing::FakeSeam seam;
    seam.clock.now = {2024, 1, 5, 5, 8, 3, 9, 0};
    EXPECT_EQ(TimeStampText(), "2024-01-05 08:03:09");
    EXPECT_EQ(DateText(), "2024-01-05");
}

TEST(RandomDigits, GivesDigitsFromTheTickCount) {
    testing::FakeSeam seam;
    seam.clock.ticks = 1;
    // The Windows runtime's first rand() after srand(1) is 41.
    std::string digits = RandomDigits(6);
    ASSERT_EQ(digits.size(), 6u);
    // The digit is the remainder by ten, so 41 gives '1'.
    EXPECT_EQ(digits[0], '1');
    for (char c : digits) {
        EXPECT_TRUE(c >= '0' && c <= '9') << c;
    }
    // Each call seeds a new generator, so nothing carries over from the call before.
    EXPECT_EQ(RandomDigits(6), digits);  // same millisecond, same digits
    seam.clock.ticks = 2;
    EXPECT_NE(RandomDigits(6), digits);
    EXPECT_EQ(RandomDigits(0), "");
}

}  // namespace
}  // namespace kyt
