#include "platform/host/text/text_codec.h"

#include <gtest/gtest.h>

namespace kyt::host {
namespace {

TEST(Cp936CodecTest, Cp936RoundTripsChineseText) {
    std::u16string wide = u"C:\\Kyt软件\\卸载Kyt·vidoz[免费版].lnk";
    std::string ansi = Utf16ToAnsi(wide);
    EXPECT_EQ(ansi.substr(0, 3), "C:\\");
    EXPECT_EQ(ansi.substr(3, 5), std::string("Kyt\xC8\xED", 5));  // 软 is C8 ED in 936
    EXPECT_EQ(AnsiToUtf16(ansi), wide);
}

TEST(Cp936CodecTest, UnconvertibleUnitsBecomeQuestionMarks) {
    EXPECT_EQ(AnsiToUtf16(std::string("a\xC8", 2)), u"a?");  // a lead byte without its trail
    EXPECT_EQ(Utf16ToAnsi(u"a\u0E01b"), "a?b");              // Thai is not in 936
}

// The engines convert as the seam does, with Windows' mappings beyond iconv's table.
TEST(Cp936CodecTest, FollowsWindowsForByteFFAndTheUserDefinedAreas) {
    EXPECT_EQ(AnsiToUtf16(std::string("a\xFF"
                                      "b",
                                      3)),
              u"a\uF8F5b");
    EXPECT_EQ(Utf16ToAnsi(u"a\uF8F5b"),
              "a\xFF"
              "b");
    EXPECT_EQ(AnsiToUtf16("\xAA\xA1\xF8\xA1"), u"\uE000\uE234");
    EXPECT_EQ(Utf16ToAnsi(u"\uE000\uE234"), "\xAA\xA1\xF8\xA1");
}

TEST(Cp936CodecTest, Utf8RoundTrips) {
    std::u16string wide = u"KytGuard\u00B7\u514D.exe";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(wide)), wide);
    std::u16string astral = u"a\U0001F600b";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(astral)), astral);
    EXPECT_EQ(Utf8ToUtf16("x\xC3"), u"x?");
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"??");       // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"???");  // a surrogate
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"??");       // cut short
}

TEST(Cp936CodecTest, Utf16ToUtf8MarksEachUnpairedSurrogate) {
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"), "a?");         // a high half at the end
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00\xD800x"), "??x");  // halves in the wrong order
    EXPECT_EQ(Utf16ToUtf8(u"\xD800\xD83D\xDE00"), "?\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}

}  // namespace
}  // namespace kyt::host
