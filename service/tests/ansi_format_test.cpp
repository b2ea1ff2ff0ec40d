/*
 * One test pins that FillPattern inserts arguments verbatim, so percent signs inside a path are
 * not expanded, and keeps unmatched placeholders.
 */
#include "service/ansi_format.h"

#include <gtest/gtest.h>

namespace kyt {
namespace {

TEST(FillPattern, ArgumentsTakeThePlaceholdersInTurnAndStayText) {
    EXPECT_EQ(FillPattern("[%d] path=[%s]", {"3", "C:\\%s%d%n"}), "[3] path=[C:\\%s%d%n]");
    EXPECT_EQ(FillPattern("%d%% %x %s", {"1"}),
              "1%% %x %s");  // placeholders beyond the arguments stay
    EXPECT_EQ(FillPattern("100%", {"x"}), "100%");
}

}  // namespace
}  // namespace kyt
