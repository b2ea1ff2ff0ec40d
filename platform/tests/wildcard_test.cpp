/*
 * Runs a table of masks and names through MatchesWildcard and compares each answer with the
 * expected one.
 */
#include "platform/host/files/wildcard.h"

#include <gtest/gtest.h>

namespace kyt::os::host {
namespace {

struct Case {
    const char16_t* mask;
    const char16_t* name;
    bool matches;
};

TEST(Wildcard, MatchesAsWindowsListsNames) {
    // "*.*" accepts a name without a dot, '?' must take up a character, and '*' may match nothing.
    const Case cases[] = {
        {u"*.*", u"readme", true},
        {u"*.*", u"a.log", true},
        {u"*", u".", true},
        {u"*.log", u"2024-05-01.LOG", true},
        {u"*.log", u"2024-05-01.txt", false},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"A*B*C", u"axxbyyc", true},
        {u"A*B*C", u"axxbyy", false},
        {u"config.db", u"CONFIG.DB", true},
        {u"*d", u"abcde", false},
        {u"**", u"", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        // EXPECT_EQ carries on after a failure, so the row number tells which cases broke.
        EXPECT_EQ(MatchesWildcard(c.mask, c.name), c.matches) << "row " << row;
        ++row;
    }
}

}  // namespace
}  // namespace kyt::os::host
