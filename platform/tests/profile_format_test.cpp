/*
 * Checks how INI-style text, already split into UTF-16 lines, is searched and how a write to it is
 * planned. All cases share one constant list of lines, and a plan names a line by its zero-based
 * index there.
 */
#include "platform/host/files/profile_format.h"

#include <gtest/gtest.h>

namespace kyt::os::host {
namespace {

const std::vector<std::u16string> kLines = {
    u"; comment=not a key",  u"[other]", u"SYSOK=0", u"", u" [ Kyt ] ", u"version = 3.0.0.0 ",
    u"apppath=\"C:\\Soft\"", u"SysOk=1", u"sysok=2", u"", u"[kyt]",     u"extra=x",
};

TEST(ProfileFormat, FindsFirstSectionAndKeyIgnoringCaseAndBlanks) {
    EXPECT_EQ(FindProfileValue(kLines, u"KYT", u"sysok"), std::u16string(u"1"));
    EXPECT_EQ(FindProfileValue(kLines, u"kyt", u"VERSION"), std::u16string(u"3.0.0.0"));
    EXPECT_EQ(FindProfileValue(kLines, u"kyt", u"apppath"), std::u16string(u"C:\\Soft"));
    EXPECT_EQ(FindProfileValue(kLines, u"other", u"sysok"), std::u16string(u"0"));
}

TEST(ProfileFormat, MissingSectionOrKeyIsAbsent) {
    EXPECT_FALSE(FindProfileValue(kLines, u"none", u"SYSOK"));
    EXPECT_FALSE(FindProfileValue(kLines, u"kyt", u"extra"));  // only the first [kyt] counts
    // Text before the first header belongs to no section, not to one with an empty name.
    EXPECT_FALSE(FindProfileValue(kLines, u"", u"; comment"));
}

TEST(ProfileFormat, PlansReplaceInsertOrAppend) {
    ProfileEdit replace = PlanProfileWrite(kLines, u"kyt", u"SYSOK");
    EXPECT_EQ(replace.kind, ProfileEdit::kReplace);
    // Of the duplicates at 7 and 8 the first is replaced, which is also the one a lookup returns.
    EXPECT_EQ(replace.index, 7u);
    ProfileEdit insert = PlanProfileWrite(kLines, u"other", u"new");
    EXPECT_EQ(insert.kind, ProfileEdit::kInsert);
    EXPECT_EQ(insert.index, 3u);  // after the last entry, before the blank line
    ProfileEdit append = PlanProfileWrite(kLines, u"fresh", u"k");
    EXPECT_EQ(append.kind, ProfileEdit::kAppendSection);
}

TEST(ProfileFormat, DefaultLosesTrailingBlanks) {
    // The leading blank stays.
    EXPECT_EQ(TrimDefault(u" 1  "), u" 1");
}

}  // namespace
}  // namespace kyt::os::host
