#include "common/config/caes.h"

#include <algorithm>

namespace kyt {
namespace {

constexpr uint8_t kSBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// The inverse box is derived from the forward one so that the two can never disagree.
struct InverseBox {
    uint8_t value[256]{};
    constexpr InverseBox() {
        for (int i = 0; i < 256; ++i)
            value[kSBox[i]] = static_cast<uint8_t>(i);
    }
};
constexpr InverseBox kInvSBox;

constexpr uint8_t XTime(uint8_t b) {
    return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) != 0 ? 0x1b : 0x00));
}

// Multiplication in GF(2^8) by a small constant, as MixColumns and its inverse need.
constexpr uint8_t Mul(uint8_t b, uint8_t factor) {
    uint8_t result = 0;
    while (factor != 0) {
        if ((factor & 1) != 0)
            result ^= b;
        b = XTime(b);
        factor = static_cast<uint8_t>(factor >> 1);
    }
    return result;
}

// Products by the six factors of MixColumns and its inverse, computed at compile time.
struct MulTable {
    uint8_t value[256]{};
    explicit constexpr MulTable(uint8_t factor) {
        for (int i = 0; i < 256; ++i)
            value[i] = Mul(static_cast<uint8_t>(i), factor);
    }
};
constexpr MulTable kMul2(2), kMul3(3), kMul9(9), kMul11(11), kMul13(13), kMul14(14);

void AddRoundKey(uint8_t* state, const uint8_t* roundKey) {
    for (size_t i = 0; i < CAES::kBlockBytes; ++i)
        state[i] ^= roundKey[i];
}

void SubBytes(uint8_t* state, const uint8_t* box) {
    for (size_t i = 0; i < CAES::kBlockBytes; ++i)
        state[i] = box[state[i]];
}

// The state is column-major: byte r + 4c is row r of column c. Row r moves left by r
// columns when enciphering and right by r when deciphering.
void ShiftRows(uint8_t* state, bool inverse) {
    uint8_t copy[CAES::kBlockBytes];
    std::copy(state, state + CAES::kBlockBytes, copy);
    for (size_t row = 1; row < 4; ++row) {
        for (size_t col = 0; col < 4; ++col) {
            const size_t from = inverse ? (col + 4 - row) % 4 : (col + row) % 4;
            state[row + 4 * col] = copy[row + 4 * from];
        }
    }
}

// Each output byte of a column is the sum of its four input bytes times the factors
// m[0..3], taken from the byte's own row onwards.
void MixColumn(uint8_t* c, const MulTable* const (&m)[4]) {
    const uint8_t a[4] = {c[0], c[1], c[2], c[3]};
    for (size_t row = 0; row < 4; ++row) {
        c[row] =
            static_cast<uint8_t>(m[0]->value[a[row]] ^ m[1]->value[a[(row + 1) % 4]] ^
                                 m[2]->value[a[(row + 2) % 4]] ^ m[3]->value[a[(row + 3) % 4]]);
    }
}

void MixColumns(uint8_t* state, const MulTable* const (&m)[4]) {
    for (size_t col = 0; col < 4; ++col) {
        MixColumn(state + 4 * col, m);
    }
}

constexpr MulTable kMul1(1);
constexpr const MulTable* kMix[4] = {&kMul2, &kMul3, &kMul1, &kMul1};
constexpr const MulTable* kInvMix[4] = {&kMul14, &kMul11, &kMul13, &kMul9};

// Deciphering by whole columns (config.db is read far more often than written): a column
// is a word with row 0 in its low byte. Table j maps a byte of row j to its share of an
// output column after the inverse S-box and InvMixColumns.
constexpr uint32_t Pack(uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
    return uint32_t{r0} | uint32_t{r1} << 8 | uint32_t{r2} << 16 | uint32_t{r3} << 24;
}

struct InverseColumnTables {
    uint32_t value[4][256]{};
    constexpr InverseColumnTables() {
        const MulTable* const factors[4] = {&kMul14, &kMul9, &kMul13, &kMul11};
        for (int x = 0; x < 256; ++x) {
            const uint8_t s = kInvSBox.value[x];
            for (int j = 0; j < 4; ++j) {
                // Row k of the output takes factor m[(k - j) mod 4] of row j's byte.
                value[j][x] = Pack(factors[(4 - j) % 4]->value[s], factors[(5 - j) % 4]->value[s],
                                   factors[(6 - j) % 4]->value[s], factors[(7 - j) % 4]->value[s]);
            }
        }
    }
};
constexpr InverseColumnTables kInvColumns;

uint8_t ByteOf(uint32_t word, int row) {
    return static_cast<uint8_t>(word >> (8 * row));
}

uint32_t LoadColumn(const uint8_t* p) {
    return Pack(p[0], p[1], p[2], p[3]);
}

void StoreColumn(uint32_t word, uint8_t* p) {
    for (int row = 0; row < 4; ++row)
        p[row] = ByteOf(word, row);
}

// InvMixColumns of one column word, for the round keys of the equivalent inverse cipher.
uint32_t InvMixColumn(uint32_t word) {
    uint8_t column[4] = {ByteOf(word, 0), ByteOf(word, 1), ByteOf(word, 2), ByteOf(word, 3)};
    MixColumn(column, kInvMix);
    return LoadColumn(column);
}

}  // namespace

CAES::CAES(std::string_view key) {
    const size_t given = std::min(key.size(), kKeyBytes);
    std::copy(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(given), roundKeys_.begin());
    uint8_t rcon = 1;
    for (size_t i = kKeyBytes; i < roundKeys_.size(); i += 4) {
        uint8_t word[4] = {roundKeys_[i - 4], roundKeys_[i - 3], roundKeys_[i - 2],
                           roundKeys_[i - 1]};
        if (i % kKeyBytes == 0) {
            const uint8_t first = word[0];
            word[0] = static_cast<uint8_t>(kSBox[word[1]] ^ rcon);
            word[1] = kSBox[word[2]];
            word[2] = kSBox[word[3]];
            word[3] = kSBox[first];
            rcon = XTime(rcon);
        }
        for (size_t j = 0; j < 4; ++j) {
            roundKeys_[i + j] = static_cast<uint8_t>(roundKeys_[i + j - kKeyBytes] ^ word[j]);
        }
    }
    // The equivalent inverse cipher's keys: the schedule backwards, the middle rounds' keys
    // through InvMixColumns.
    for (size_t round = 0; round <= kRounds; ++round) {
        for (size_t c = 0; c < 4; ++c) {
            const uint32_t word =
                LoadColumn(roundKeys_.data() + (kRounds - round) * kBlockBytes + 4 * c);
            const bool middle = round != 0 && round != kRounds;
            decipherKeys_[4 * round + c] = middle ? InvMixColumn(word) : word;
        }
    }
}

void CAES::EncipherBlock(uint8_t* block) const {
    AddRoundKey(block, roundKeys_.data());
    for (size_t round = 1; round <= kRounds; ++round) {
        SubBytes(block, kSBox);
        ShiftRows(block, false);
        if (round != kRounds)
            MixColumns(block, kMix);
        AddRoundKey(block, roundKeys_.data() + round * kBlockBytes);
    }
}

// FIPS-197's equivalent inverse cipher: InvMixColumns is linear, so it moves in front of
// AddRoundKey with the round key passed through it too, and each middle round becomes
// four table look-ups per column. Row r of output column c comes from column c - r.
void CAES::DecipherBlock(uint8_t* block) const {
    const uint32_t* key = decipherKeys_.data();
    uint32_t s0 = LoadColumn(block) ^ key[0];
    uint32_t s1 = LoadColumn(block + 4) ^ key[1];
    uint32_t s2 = LoadColumn(block + 8) ^ key[2];
    uint32_t s3 = LoadColumn(block + 12) ^ key[3];
    const auto& t = kInvColumns.value;
    for (size_t round = 1; round < kRounds; ++round) {
        key += 4;
        const uint32_t n0 = t[0][ByteOf(s0, 0)] ^ t[1][ByteOf(s3, 1)] ^ t[2][ByteOf(s2, 2)] ^
                            t[3][ByteOf(s1, 3)] ^ key[0];
        const uint32_t n1 = t[0][ByteOf(s1, 0)] ^ t[1][ByteOf(s0, 1)] ^ t[2][ByteOf(s3, 2)] ^
                            t[3][ByteOf(s2, 3)] ^ key[1];
        const uint32_t n2 = t[0][ByteOf(s2, 0)] ^ t[1][ByteOf(s1, 1)] ^ t[2][ByteOf(s0, 2)] ^
                            t[3][ByteOf(s3, 3)] ^ key[2];
        const uint32_t n3 = t[0][ByteOf(s3, 0)] ^ t[1][ByteOf(s2, 1)] ^ t[2][ByteOf(s1, 2)] ^
                            t[3][ByteOf(s0, 3)] ^ key[3];
        s0 = n0;
        s1 = n1;
        s2 = n2;
        s3 = n3;
    }
    key += 4;
    const uint8_t* box = kInvSBox.value;
    StoreColumn(
        Pack(box[ByteOf(s0, 0)], box[ByteOf(s3, 1)], box[ByteOf(s2, 2)], box[ByteOf(s1, 3)]) ^
            key[0],
        block);
    StoreColumn(
        Pack(box[ByteOf(s1, 0)], box[ByteOf(s0, 1)], box[ByteOf(s3, 2)], box[ByteOf(s2, 3)]) ^
            key[1],
        block + 4);
    StoreColumn(
        Pack(box[ByteOf(s2, 0)], box[ByteOf(s1, 1)], box[ByteOf(s0, 2)], box[ByteOf(s3, 3)]) ^
            key[2],
        block + 8);
    StoreColumn(
        Pack(box[ByteOf(s3, 0)], box[ByteOf(s2, 1)], box[ByteOf(s1, 2)], box[ByteOf(s0, 3)]) ^
            key[3],
        block + 12);
}

void CAES::Encipher(uint8_t* data, size_t length) const {
    for (size_t at = 0; at < length; at += kBlockBytes)
        EncipherBlock(data + at);
}

void CAES::Decipher(uint8_t* data, size_t length) const {
    for (size_t at = 0; at < length; at += kBlockBytes)
        DecipherBlock(data + at);
}

}  // namespace kyt
