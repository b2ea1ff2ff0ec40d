// The console's password (SysPass of config.db), kept as a salted, slow hash:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" — no '<', '>' or '|', so the
// untagged document stays readable. Reading config.db does not reveal the password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/config_document.h"

namespace kyt::admin {

inline constexpr std::uint32_t kPasswordIterations = 100000;
inline constexpr std::size_t kPasswordSaltBytes = 16;

// The stored text for a password (UTF-8), with fresh salt from the system; empty when
// the system gives no random bytes (the caller must not store a password then).
std::string HashPassword(std::string_view utf8);

// Whether `given` is the password `stored` holds. Empty stored text: no password, true.
// A stored text not in the hash form (written by an older console in the clear) is
// compared as clear text. Both comparisons take the same time wherever they differ.
bool CheckPassword(std::string_view stored, std::string_view given);

bool HasPassword(const ConfigDocument& document);

// Stores the hash of `utf8`; empty clears the password. False, document unchanged, when
// no salt could be had.
bool SetPassword(ConfigDocument& document, std::string_view utf8);

}  // namespace kyt::admin
