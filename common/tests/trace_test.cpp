/*
 * Captures what the trace functions send to the debugger through a fake seam and checks the exact
 * text, the length limit and which of the two outputs, 8-bit or wide, was used.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include "common/tests/fakes.h"

namespace kyt {
namespace {

TEST(DebugTrace, WritesOneTimeStampedLine) {
    testing::FakeSeam seam;
    DebugTrace("value %d of %s", 7, "x");
    ASSERT_EQ(seam.debugger.ansi.size(), 1u);
    EXPECT_EQ(seam.debugger.ansi[0], "2024:05:01_13:07:09  value 7 of x\r\n");
    EXPECT_TRUE(seam.debugger.wide.empty());
}

TEST(DebugTrace, CutsTheLineAt2047Bytes) {
    testing::FakeSeam seam;
    // The stamp has 19 characters and two spaces follow it.
    const std::size_t stamp = 21;
    std::string fits(2047 - stamp - 2, 'a');
    DebugTrace("%s", fits.c_str());
    // The message buffer first cuts this to 4095 bytes; with stamp and line end that makes 4118,
    // of which 2047 stay.
    std::string longer(5000, 'b');
    DebugTrace("%s", longer.c_str());
    ASSERT_EQ(seam.debugger.ansi.size(), 2u);
    EXPECT_EQ(seam.debugger.ansi[0].size(), 2047u);
    EXPECT_EQ(seam.debugger.ansi[0].substr(2045), "\r\n");
    EXPECT_EQ(seam.debugger.ansi[1].size(), 2047u);
    EXPECT_EQ(seam.debugger.ansi[1].back(), 'b');  // the line end is cut away too
}

TEST(WideTrace, WritesWideTextWithoutStampOrLineEnd) {
    testing::FakeSeam seam;
    WideTrace(u8"执行失败 %d", 2);
    ASSERT_EQ(seam.debugger.wide.size(), 1u);
    EXPECT_EQ(seam.debugger.wide[0], u"执行失败 2");
    EXPECT_TRUE(seam.debugger.ansi.empty());
}

}  // namespace
}  // namespace kyt
