#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"
#include "platform/text_codec.h"

namespace kyt::os::host {
namespace {

TEST(HostTextCodec, ConvertsCodePage936BothWays) {
    TextCodec& codec = Text();
    std::string ansi;
    ASSERT_TRUE(codec.FromWide(kCodePage936, u"保护C:\\网站", ansi));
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
    ASSERT_TRUE(codec.FromWide(kCodePage936, u"a\U0001F600b\u0E01c", ansi));
    EXPECT_EQ(ansi, "a?b?c");
    ASSERT_TRUE(codec.FromWide(kCodePage936, std::u16string(u"x\xD800y"), ansi));
    EXPECT_EQ(ansi, "x?y");
    std::u16string wide;
    ASSERT_TRUE(codec.ToWide(kCodePage936,
                             "a\xff"
                             "b\xb1",
                             wide));
    EXPECT_EQ(wide, u"a?b?");
    EXPECT_FALSE(codec.FromWide(99999, u"a", ansi));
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
