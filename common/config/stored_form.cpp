#include "common/config/stored_form.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/config/config_key.h"

namespace kyt {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Any other character counts as the digit value -1, as the service has always read it.
struct DigitTable {
    int value[256]{};
    constexpr DigitTable() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : -1;
        }
    }
};
constexpr DigitTable kDigits;

int DigitValue(char c) {
    return kDigits.value[static_cast<unsigned char>(c)];
}

// The buffer is a whole number of blocks long, so deciphering never leaves it.
std::vector<uint8_t> DecodePairs(std::string_view text) {
    const size_t count = text.size() / 2;
    std::vector<uint8_t> bytes(CAES::RoundUp(count), 0);
    for (size_t i = 0; i < count; ++i) {
        const int value = DigitValue(text[2 * i]) * 16 + DigitValue(text[2 * i + 1]);
        bytes[i] = static_cast<uint8_t>(value & 0xFF);
    }
    return bytes;
}

}  // namespace

const CAES& ConfigCipher() {
    static const CAES cipher(ConfigKey());
    return cipher;
}

std::string EncipherToText(std::string_view plaintext, const CAES& cipher) {
    // At least one zero byte, so a whole last block still ends the text.
    std::vector<uint8_t> bytes(CAES::RoundUp(plaintext.size() + 1), 0);
    std::copy(plaintext.begin(), plaintext.end(), bytes.begin());
    cipher.Encipher(bytes.data(), bytes.size());
    std::string text;
    text.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        text.push_back(kUpperDigits[b >> 4]);
        text.push_back(kUpperDigits[b & 0x0F]);
    }
    return text;
}

std::string DecipherFromText(std::string_view text, const CAES& cipher) {
    std::vector<uint8_t> bytes = DecodePairs(text);
    cipher.Decipher(bytes.data(), bytes.size());
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
}

}  // namespace kyt
