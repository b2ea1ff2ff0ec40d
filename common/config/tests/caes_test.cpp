/*
 * Checks CAES against published AES-128 vectors, then against its own rules for buffers and keys.
 * The parameterized test works on single blocks; the later tests reuse the second vector to check
 * block-by-block work, the rounding of lengths and the completion of short keys. Expected values
 * are written as hexadecimal text and turned into bytes by FromHex.
 */
#include "common/config/caes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyt {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // The condition i + 1 < size leaves out a last digit without a partner.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string KeyText(const std::string& hex) {
    const std::vector<uint8_t> bytes = FromHex(hex);
    // Built from iterators, so zero bytes stay in the key; the AppendixC1 key begins with one.
    return std::string(bytes.begin(), bytes.end());
}

struct KnownAnswer {
    const char* name;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// FIPS-197 Appendix B (the worked example) and Appendix C.1 (AES-128).
const KnownAnswer kKnownAnswers[] = {
    {"AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"AppendixC1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

class CaesKnownAnswer : public testing::TestWithParam<KnownAnswer> {};

TEST_P(CaesKnownAnswer, EnciphersAndDeciphersTheStandardBlock) {
    const KnownAnswer& v = GetParam();
    const CAES cipher(KeyText(v.key));
    std::vector<uint8_t> block = FromHex(v.plaintext);
    cipher.EncipherBlock(block.data());
    EXPECT_EQ(block, FromHex(v.ciphertext));
    // Works in place on the block just enciphered, so the second comparison checks the round trip.
    cipher.DecipherBlock(block.data());
    EXPECT_EQ(block, FromHex(v.plaintext));
}

INSTANTIATE_TEST_SUITE_P(Fips197, CaesKnownAnswer, testing::ValuesIn(kKnownAnswers),
                         [](const testing::TestParamInfo<KnownAnswer>& p) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(p.param.name);
                         });

TEST(Caes, BufferIsEcbBlockByBlock) {
    const KnownAnswer& v = kKnownAnswers[1];
    const CAES cipher(KeyText(v.key));
    std::vector<uint8_t> twice = FromHex(std::string(v.plaintext) + v.plaintext);
    cipher.Encipher(twice.data(), twice.size());
    // Two equal plaintext blocks must give two equal ciphertext blocks; with chaining the second
    // would differ.
    EXPECT_EQ(twice, FromHex(std::string(v.ciphertext) + v.ciphertext));
    cipher.Decipher(twice.data(), twice.size());
    EXPECT_EQ(twice, FromHex(std::string(v.plaintext) + v.plaintext));
}

TEST(Caes, ShortLengthIsRoundedUpToAWholeBlock) {
    const KnownAnswer& v = kKnownAnswers[1];
    const CAES cipher(KeyText(v.key));
    std::vector<uint8_t> buffer = FromHex(v.plaintext);
    buffer.push_back(0xEE);  // beyond the rounded length: must stay
    // A length of 5 is rounded up to 16, so the whole first block is enciphered and the buffer
    // must really hold it.
    cipher.Encipher(buffer.data(), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16), FromHex(v.ciphertext));
    EXPECT_EQ(buffer[16], 0xEE);
    EXPECT_EQ(CAES::RoundUp(0), 0u);
    EXPECT_EQ(CAES::RoundUp(17), 32u);
}

TEST(Caes, ShortKeyTextIsCompletedWithZeroBytes) {
    const std::vector<uint8_t> plain = FromHex(kKnownAnswers[1].plaintext);
    std::vector<uint8_t> shortKey = plain;
    std::vector<uint8_t> completed = plain;
    std::vector<uint8_t> other = plain;
    CAES("abc").EncipherBlock(shortKey.data());
    // 3 characters and 13 zero bytes make the full 16 bytes of the key.
    CAES(std::string("abc") + std::string(13, '\0')).EncipherBlock(completed.data());
    // A key differing in one character guards against a cipher that ignores the key text, which
    // would pass the comparison of the other two.
    CAES("abd").EncipherBlock(other.data());
    EXPECT_EQ(shortKey, completed);
    EXPECT_NE(shortKey, other);
}

}  // namespace
}  // namespace kyt
