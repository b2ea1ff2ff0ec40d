/*
 * Checks the text form in which configuration data is stored: EncipherToText pads with zero bytes
 * to whole 16-byte blocks, enciphers them and writes two uppercase hex digits per byte, and
 * DecipherFromText reverses this. Most cases are round trips under the default cipher; the FIPS
 * vector and the other-key case pass a CAES of their own. The remaining cases pin down how
 * damaged, cut or lowercase text is read, so a change in the decoder's tolerance shows up here.
 */
#include "common/config/stored_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "common/config/config_key.h"

namespace kyt {
namespace {

bool IsUpperHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(StoredForm, KeyIsTheSixteenCharacterBuildSetting) {
    EXPECT_EQ(ConfigKey().size(), 16u);
    EXPECT_TRUE(std::all_of(ConfigKey().begin(), ConfigKey().end(),
                            [](char c) { return c >= ' ' && c <= '~'; }));
}

struct SizeCase {
    size_t plaintextBytes;
    size_t storedCharacters;
};

class StoredFormSize : public testing::TestWithParam<SizeCase> {};

// Padding always adds at least one zero byte: a multiple of 16 gets a whole block.
TEST_P(StoredFormSize, PadsToTheNextWholeBlock) {
    const std::string plaintext(GetParam().plaintextBytes, 'x');
    const std::string stored = EncipherToText(plaintext);
    EXPECT_EQ(stored.size(), GetParam().storedCharacters);
    EXPECT_TRUE(IsUpperHex(stored));
    EXPECT_EQ(DecipherFromText(stored), plaintext);
}

// The stored length is 32 * (bytes / 16 + 1). So 15 bytes fit one block (32), 16 need a second
// (64), and both 160 and 169 take eleven (352).
INSTANTIATE_TEST_SUITE_P(Lengths, StoredFormSize,
                         testing::Values(SizeCase{0, 32}, SizeCase{15, 32}, SizeCase{16, 64},
                                         SizeCase{160, 352}, SizeCase{169, 352}));

TEST(StoredForm, IsEcbWithUppercaseDigits) {
    // FIPS-197 Appendix B: the first block is the standard's, the second the zero pad.
    const CAES cipher(
        std::string("\x2b\x7e\x15\x16\x28\xae\xd2\xa6\xab\xf7\x15\x88\x09\xcf\x4f\x3c"));
    const std::string plain("\x32\x43\xf6\xa8\x88\x5a\x30\x8d\x31\x31\x98\xa2\xe0\x37\x07\x34");
    const std::string stored = EncipherToText(plain, cipher);
    ASSERT_EQ(stored.size(), 64u);
    EXPECT_EQ(stored.substr(0, 32), "3925841D02DC09FBDC118597196A0B32");
    // An empty text is padded to one block of zeros, the same block that follows the 16 bytes of
    // `plain`. The two match only because no block depends on the one before it; chaining would
    // break this.
    EXPECT_EQ(stored.substr(32), EncipherToText(std::string(), cipher));
    EXPECT_EQ(DecipherFromText(Lower(stored), cipher), plain);
}

TEST(StoredForm, ChineseCodePage936TextRoundTrips) {
    // "D:\网站\首页" in code page 936.
    const std::string path = "D:\\\xcd\xf8\xd5\xbe\\\xca\xd7\xd2\xb3";
    EXPECT_EQ(DecipherFromText(EncipherToText(path)), path);
}

TEST(StoredForm, LowercaseDigitsAreAccepted) {
    const std::string plaintext = "<KytGuard><Settings><System>1</System>";
    EXPECT_EQ(DecipherFromText(Lower(EncipherToText(plaintext))), plaintext);
}

TEST(StoredForm, OddLengthIgnoresTheLastCharacter) {
    // 13 bytes fill one block, so the stored text has 32 digits and the added "F" is a 33rd
    // without a partner.
    const std::string plaintext = "<KytGuard>odd";
    EXPECT_EQ(DecipherFromText(EncipherToText(plaintext) + "F"), plaintext);
}

TEST(StoredForm, ShortLastBlockIsDecipheredWithTheZerosAfterIt) {
    const std::string plaintext = "0123456789abcdefXYZW";
    std::string stored = EncipherToText(plaintext);
    stored.resize(40);  // one block and 4 bytes of the next
    EXPECT_EQ(DecipherFromText(stored).substr(0, 16), plaintext.substr(0, 16));
    // These lengths hold 0, 0, 1, 1, 15 and 16 whole bytes, so at most one block comes out. The
    // bound is not an equality because a zero byte may end the text sooner.
    for (size_t length : {0u, 1u, 2u, 3u, 30u, 33u}) {
        EXPECT_LE(DecipherFromText(stored.substr(0, length)).size(), 16u) << length;
    }
}

TEST(StoredForm, NonHexCharactersGiveGarbageWithoutFault) {
    const std::string stored = EncipherToText("<KytGuard><Settings>");
    std::string damaged = stored;
    damaged[5] = 'G';
    damaged[6] = ' ';
    // One changed byte alters the whole deciphered block. Taking substr from position 0 is valid
    // even if the garbage begins with a zero byte and the result is empty.
    EXPECT_NE(DecipherFromText(damaged).substr(0, 10), "<KytGuard>");
    EXPECT_NE(DecipherFromText(std::string(64, 'z')).substr(0, 10), "<KytGuard>");
}

// A character outside the digits counts as -1: "G0" is -16 (0xF0), "0G" is -1 (0xFF) and
// "GG" is -17 (0xEF), as the service has always decoded it.
TEST(StoredForm, NonHexCharacterIsTheDigitMinusOne) {
    // The twelve bytes not listed are zero, matching the 24 '0' digits appended to the texts
    // below.
    uint8_t block[CAES::kBlockBytes] = {0xF0, 0xFF, 0xEF, 0x12};
    ConfigCipher().DecipherBlock(block);
    std::string expected;
    for (uint8_t b : block) {
        // DecipherFromText stops at the first zero byte, so the expected text must be cut at the
        // same place.
        if (b == 0)
            break;
        expected.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(DecipherFromText("G00GGG12" + std::string(24, '0')), expected);
    EXPECT_EQ(DecipherFromText("x00-zz12" + std::string(24, '0')), expected);
}

TEST(StoredForm, PlaintextEndsAtTheFirstZeroByte) {
    // The explicit length 5 keeps the zero byte and "cd" in the input; without it the string would
    // already end at "ab".
    EXPECT_EQ(DecipherFromText(EncipherToText(std::string("ab\0cd", 5))), "ab");
}

TEST(StoredForm, OtherKeyDoesNotDecipher) {
    const std::string stored = EncipherToText("<KytGuard><Settings>");
    EXPECT_NE(DecipherFromText(stored, CAES("0000000000000000")).substr(0, 10), "<KytGuard>");
}

}  // namespace
}  // namespace kyt
