/*
 * Drives the host's TextCodec, reached through Text(), in both directions over code page 936 and
 * compares exact bytes and UTF-16 units. The cases go from a plain round trip to replacement
 * characters, then to the codes where Windows' table differs from iconv's. The last test reads the
 * ANSI code page before and after a machine setting changes.
 */
#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"
#include "platform/text_codec.h"

namespace kyt::os::host {
namespace {

TEST(HostTextCodec, ConvertsCodePage936BothWays) {
    TextCodec& codec = Text();
    std::string ansi;
    ASSERT_TRUE(codec.FromWide(kCodePage936, u"保护C:\\网站", ansi));
    // The literal is in two parts because a hex escape takes in every hex digit after it: \xa4
    // would swallow the C of "C:".
    EXPECT_EQ(ansi,
              "\xb1\xa3\xbb\xa4"
              "C:\\\xcd\xf8\xd5\xbe");
    std::u16string wide;
    ASSERT_TRUE(codec.ToWide(kCodePage936, ansi, wide));
    EXPECT_EQ(wide, u"保护C:\\网站");
}

TEST(HostTextCodec, UnrepresentableAndInvalidBecomeQuestionMarks) {
    TextCodec& codec = Text();
    std::string ansi;
    // U+1F600 fills two UTF-16 units yet yields one '?', so replacement counts characters, not
    // units.
    ASSERT_TRUE(codec.FromWide(kCodePage936, u"a\U0001F600b\u0E01c", ansi));
    EXPECT_EQ(ansi, "a?b?c");
    ASSERT_TRUE(codec.FromWide(kCodePage936, std::u16string(u"x\xD800y"), ansi));
    EXPECT_EQ(ansi, "x?y");
    std::u16string wide;
    ASSERT_TRUE(codec.ToWide(kCodePage936, "ab\xb1", wide));  // a lead byte without trail
    EXPECT_EQ(wide, u"ab?");
    EXPECT_FALSE(codec.FromWide(99999, u"a", ansi));
}

struct WindowsOnly {
    const char* ansi;
    std::u16string wide;
};

// Where iconv's CP936 and Windows' 936 part, the host follows Windows.
TEST(HostTextCodec, Follows936OfWindowsForTheEuroByteFFAndUserAreas) {
    // The user areas run in rows of 94 or 96 codes. AAA1..AFFE is 6 * 94 = 564 codes,
    // U+E000..U+E233, and F8A1 goes on at U+E234. In A140..A7A0 the trail byte 7F is skipped, so
    // A17E and A180 are neighbours: U+E504 and U+E505.
    const WindowsOnly cases[] = {
        {"\x80", u"\u20AC"},     {"\xff", u"\uF8F5"},     {"\xaa\xa1", u"\uE000"},
        {"\xaf\xfe", u"\uE233"}, {"\xf8\xa1", u"\uE234"}, {"\xfe\xfe", u"\uE4C5"},
        {"\xa1\x40", u"\uE4C6"}, {"\xa1\x7e", u"\uE504"}, {"\xa1\x80", u"\uE505"},
        {"\xa7\xa0", u"\uE765"},
    };
    TextCodec& codec = Text();
    for (const WindowsOnly& c : cases) {
        std::u16string wide;
        std::string ansi;
        // The x and y around each code show that the codec takes the right number of bytes and
        // finds its place again.
        ASSERT_TRUE(codec.ToWide(kCodePage936, std::string("x") + c.ansi + "y", wide));
        EXPECT_EQ(wide, u"x" + c.wide + u"y") << c.ansi;
        ASSERT_TRUE(codec.FromWide(kCodePage936, u"x" + c.wide + u"y", ansi));
        EXPECT_EQ(ansi, std::string("x") + c.ansi + "y");
    }
}

TEST(HostTextCodec, AnsiCodePageComesFromTheMachine) {
    TempMachine m;
    EXPECT_EQ(Text().AnsiCodePage(), 936u);
    m.Put("machine", "codepage=1252\n");
    UseMachineRoot(m.root());
    EXPECT_EQ(Text().AnsiCodePage(), 1252u);
}

}  // namespace
}  // namespace kyt::os::host
