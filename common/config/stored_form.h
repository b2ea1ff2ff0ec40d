// The stored form of config.db: the plaintext padded with zero bytes, enciphered
// with AES-128 in ECB mode and written as uppercase hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

#include "common/config/caes.h"

namespace kyt {

// The cipher with the product's configuration key (a build setting).
const CAES& ConfigCipher();

// Pads to the next whole block (always at least one zero byte), enciphers and formats
// every byte with "%02X". The result is 32 characters per block.
std::string EncipherToText(std::string_view plaintext, const CAES& cipher = ConfigCipher());

// Decodes floor(length / 2) bytes from pairs of digits (upper or lower case; any other
// character counts as the digit -1, which only yields garbage), deciphers the whole
// blocks they fill (a short last block together with the zero bytes after it) and
// returns the plaintext up to the first zero byte.
std::string DecipherFromText(std::string_view text, const CAES& cipher = ConfigCipher());

}  // namespace kyt
