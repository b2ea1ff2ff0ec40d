/*
 * Checks the parser of the kernel's per-process stat text on fixed strings, then reads the live
 * entry of the test process.
 */
#include "platform/host/process/proc_stat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kyt::host {
namespace {

TEST(ProcStatTest, FieldsAreCountedFromTheLastParenthesis) {
    // A name may itself hold ") " and blanks.
    std::string text = "77 (a) b (c) S 12 77 77 0 -1 4194560 1 2 3 4 5 6 7 8 20 0 1 0 987654 9";
    ProcStat stat;
    ASSERT_TRUE(ParseProcStat(text.c_str(), &stat));
    EXPECT_STREQ(stat.comm, "a) b (c");
    EXPECT_EQ(stat.state, 'S');
    EXPECT_EQ(stat.parentPid, 12u);
    // The start time is the 22nd field, counting the pid and the name as the first two.
    EXPECT_EQ(stat.startTime, 987654u);
}

TEST(ProcStatTest, TruncatedOrMalformedTextIsRefused) {
    // The fourth text stops before the start time; the last lacks the opening parenthesis.
    for (const char* text : {"", "12 (x", "12 (x) S", "12 (x) S 1 2 3", "12 x) S 1"}) {
        ProcStat stat;
        EXPECT_FALSE(ParseProcStat(text, &stat)) << text;
    }
}

TEST(ProcStatTest, ReadsTheCallingProcess) {
    ProcStat stat;
    ASSERT_TRUE(ReadProcStat(static_cast<uint32_t>(getpid()), &stat));
    EXPECT_EQ(stat.parentPid, static_cast<uint32_t>(getppid()));
    EXPECT_GT(stat.startTime, 0u);
}

}  // namespace
}  // namespace kyt::host
