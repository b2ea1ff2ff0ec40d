// Version 2.0.0.0's scramble: offsets, pairs, the odd last byte and a round trip.
#include <gtest/gtest.h>

#include "installer/existing/old_scramble.h"
#include "installer/tests/scramble_helper.h"

namespace kyt::installer {
namespace {

constexpr ScrambleKey kKey{10, 4, 1, 3, 2};  // P = 10 % 4 + 1 = 3, Q = 10 % 3 + 2 = 3

TEST(OldScramble, OffsetsAreRemaindersPlusAddends) {
    EXPECT_EQ(OffsetsOf(kKey).p, 3u);
    EXPECT_EQ(OffsetsOf(kKey).q, 3u);
    EXPECT_EQ(OffsetsOf({100, 7, 0, 9, 20}).p, 2u);
    EXPECT_EQ(OffsetsOf({100, 7, 0, 9, 20}).q, 21u);
}

TEST(OldScramble, EachPairGivesTheLowBitsOfEThenOfD) {
    struct Case {
        std::string stored;
        std::string decoded;
    };
    const Case cases[] = {
        // d = 'B' + 3 = 0x45, e = 'A' + d + 3 = 0x89: 0x95.
        {"AB", "\x95"},
        // Bytes are unsigned: d = 0xFF + 3 = 0x102, e = 0x80 + 0x102 + 3 = 0x185: 0x52.
        {"\x80\xFF", "\x52"},
        // The odd last byte pairs with a zero: d = 3, e = 'A' + 3 + 3 = 0x47: 0x73.
        {"ABA", "\x95\x73"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Descramble(c.stored, kKey), c.decoded) << c.stored;
    }
}

TEST(OldScramble, TheTestsInverseDescramblesBackWithTheBuildsKey) {
    const std::string document = "<Data><Enabled>1</Enabled><MainPath>D:\\网站</MainPath></Data>";
    EXPECT_EQ(Descramble(testing::Scramble(document, OldScrambleKey()), OldScrambleKey()),
              document);
}

}  // namespace
}  // namespace kyt::installer
