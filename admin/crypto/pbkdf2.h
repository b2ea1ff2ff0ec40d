// HMAC-SHA-256 (RFC 2104) and PBKDF2-HMAC-SHA-256 (RFC 8018) for the password hash.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "admin/crypto/sha256.h"

namespace kyt::admin::crypto {

Digest HmacSha256(std::string_view key, std::string_view message);

// `length` bytes derived from the password and salt with `iterations` rounds (>= 1).
std::vector<std::uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       std::uint32_t iterations, std::size_t length);

}  // namespace kyt::admin::crypto
