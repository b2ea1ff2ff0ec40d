/*
 * Checks the text helpers against fixed inputs and exact expected bytes. The code page tests
 * either run on a temporary host machine or put a recording codec in place of the text area, which
 * shows the page asked for and what happens when a conversion fails. The UTF-8, splitting and
 * cutting tests need no machine and mostly walk tables of cases, printing the input of a case that
 * fails.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"
#include "platform/text_codec.h"

namespace kyt {
namespace {

TEST(AnsiConversion, ChineseRoundTripsThroughCodePage936) {
    os::host::TempMachine machine;
    const std::u16string text = u"Kyt·vidoz[免费版]卸载程序 C:\\网站";
    std::string ansi = WideToAnsi(text);
    EXPECT_EQ(ansi.substr(0, 5), "Kyt\xa1\xa4");                // the middle dot is A1A4 in 936
    // "Kyt" and the two-byte dot take bytes 0 to 4 and "vidoz[" takes 5 to 10, so the three
    // characters start at 11 with two bytes each.
    EXPECT_EQ(ansi.substr(11, 6), "\xc3\xe2\xb7\xd1\xb0\xe6");  // 免费版
    EXPECT_EQ(AnsiToWide(ansi), text);
    EXPECT_EQ(WideToAnsi(u""), "");
    EXPECT_EQ(AnsiToWide(""), u"");
}

TEST(AnsiConversion, TextEndsAtItsFirstZero) {
    os::host::TempMachine machine;
    // An explicit length is needed to get the zero into the string at all; the 8 units run past it
    // to "jun", which must not come back.
    EXPECT_EQ(WideToAnsi(std::u16string(u"C:\\网\0junk", 8)), "C:\\\xcd\xf8");
    EXPECT_EQ(AnsiToWide(std::string("C:\\\xcd\xf8\0junk", 9)), u"C:\\网");
    EXPECT_EQ(WideToAnsi(std::u16string(1, u'\0')), "");
}

TEST(AnsiConversion, UnrepresentableCharactersBecomeQuestionMarks) {
    // The first character is a surrogate pair, yet it gives one question mark, not two: the
    // replacement counts characters, not UTF-16 units.
    EXPECT_EQ(WideToAnsi(u"ok\U0001F600\u0E01."), "ok??.");
}

// Records the code pages it is asked for.
class RecordingCodec final : public os::TextCodec {
  public:
    std::uint32_t ansi = 1252;
    std::vector<std::uint32_t> asked;
    std::uint32_t AnsiCodePage() override { return ansi; }
    // Page 1252 fails but still leaves "partial" in the output, so a helper that ignored the
    // result would return it.
    bool FromWide(std::uint32_t page, std::u16string_view, std::string& out) override {
        asked.push_back(page);
        out = "partial";
        return page != 1252;
    }
    bool ToWide(std::uint32_t page, std::string_view, std::u16string& out) override {
        asked.push_back(page);
        out = u"partial";
        return page != 1252;
    }
};

TEST(AnsiConversion, WideToAnsiIsAlways936AndAnsiToWideUsesTheSystemPage) {
    RecordingCodec codec;
    os::ScopedArea<os::TextCodec> fake(codec);
    EXPECT_EQ(WideToAnsi(u"x"), "partial");
    EXPECT_EQ(AnsiToWide("x"), u"");  // the unknown page yields empty text, not a half result
    EXPECT_EQ(codec.asked, (std::vector<std::uint32_t>{936, 1252}));
}

struct Utf8Case {
    const char* utf8;
    std::u16string wide;
};

TEST(Utf8Conversion, DecodesAndReplacesInvalidSequences) {
    // A sequence that starts well and is cut short gives one U+FFFD, as E4 B8 does. Bytes that
    // cannot belong together are replaced one by one: after ED only 80 to 9F may follow, so ED, A0
    // and 80 give three.
    const Utf8Case cases[] = {
        {"", u""},
        {"a\xe4\xb8\xad\xf0\x9f\x98\x80", u"a中\U0001F600"},
        {"\xff", u"\uFFFD"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xe4\xb8", u"\uFFFD"},                            // truncated at the end
        {"\xe4\xb8z", u"\uFFFDz"},                          // truncated before a letter
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    }
}

TEST(Utf8Conversion, EncodesAndReplacesUnpairedSurrogates) {
    EXPECT_EQ(WideToUtf8(u"a中\U0001F600"), "a\xe4\xb8\xad\xf0\x9f\x98\x80");
    // A high surrogate before a letter and a low one without a partner are each replaced, and the
    // letter between them survives. The next check covers a high surrogate at the very end.
    EXPECT_EQ(WideToUtf8(std::u16string(u"\xD800x\xDC00")), "\xef\xbf\xbdx\xef\xbf\xbd");
    EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xD83D')), "\xef\xbf\xbd");
}

struct SplitCase {
    std::string text;
    std::string separator;
    // Zero means no limit.
    std::size_t limit;
    std::vector<std::string> pieces;
};

TEST(Split, DropsEmptyPiecesAndHonoursTheLimit) {
    // Only kept pieces count towards the limit: ",,a,b" with limit 1 skips two empty pieces and
    // still gives "a". Part of a separator is ordinary text, so "a{#b" stays whole.
    const SplitCase cases[] = {
        {"a||b|", "|", 0, {"a", "b"}},
        {"abc", "|", 0, {"abc"}},
        {"", "|", 0, {}},
        {"||", "|", 0, {}},
        {"a,b,c", ",", 2, {"a", "b"}},
        {"a,b,c", ",", 0, {"a", "b", "c"}},
        {",,a,b", ",", 1, {"a"}},
        {"a{#}b{#}", "{#}", 0, {"a", "b"}},
        {"a{#b", "{#}", 0, {"a{#b"}},
        {"a,b", "", 0, {"a,b"}},  // an empty separator does not split
        {"", "", 0, {}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitAnsi(c.text, c.separator, c.limit), c.pieces)
            << c.text << " / " << c.separator;
    }
}

TEST(Split, WideWalksTheSameWay) {
    EXPECT_EQ(SplitWide(u"\\C:\\\\目录\\a\\", u"\\"),
              (std::vector<std::u16string>{u"C:", u"目录", u"a"}));
    EXPECT_EQ(SplitWide(u"x", u""), std::vector<std::u16string>{u"x"});
    EXPECT_TRUE(SplitWide(u"", u"|").empty());
}

struct BetweenCase {
    std::string text, start, end, result;
};

TEST(TextBetween, CutsBetweenTheFirstStartAndTheNextEnd) {
    // An end mark before the first start is passed over, as in "]x[ab]c]". Missing marks, empty
    // marks and nothing in between all give the same empty text.
    const BetweenCase cases[] = {
        {"x[1]y", "[", "]", "1"},     {"x[1y", "[", "]", ""},
        {"x1]y", "[", "]", ""},       {"x[]y", "[", "]", ""},
        {"]x[ab]c]", "[", "]", "ab"}, {"<a><b>", "<", ">", "a"},
        {"", "[", "]", ""},           {"x[1]", "", "]", ""},
        {"x[1]", "[", "", ""},        {"<tag>v</tag>", "<tag>", "</tag>", "v"},
    };
    for (const BetweenCase& c : cases) {
        EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.result) << c.text;
    }
    EXPECT_EQ(TextBetweenWide(u"路径[网站]", u"[", u"]"), u"网站");
}

}  // namespace
}  // namespace kyt
