/*
 * Turns a password into a salted PBKDF2-SHA256 text and checks a given password against such a
 * text. SetPassword calls HashPassword and puts the result into the document's SysPass setting;
 * CheckPassword takes a stored text apart with ParseStored, derives a key from the given password
 * with the salt and iteration count found there, and compares the two keys. Since count and salt
 * travel inside the text, hashes made with another count still check after kPasswordIterations
 * changes. An empty text stands for "no password", so an empty result from HashPassword must be
 * handled as a failure and not stored.
 */
#include "admin/password.h"

#include <array>
#include <cstdint>
#include <vector>

#include "admin/crypto/pbkdf2.h"
#include "platform/random.h"

namespace kyt::admin {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kHashBytes = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

// High half of the byte first, so 0x3A gives "3a"; FromHex reads the pairs in the same order.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 15]);
    }
    return text;
}

// Upper-case digits give -1 too, since Hex writes lower case only; a text holding "3A" is
// therefore not in the stored form.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// An empty text succeeds with empty bytes. After a bad digit, `bytes` keeps the pairs decoded
// before it.
bool FromHex(std::string_view text, std::string& bytes) {
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

struct StoredHash {
    std::uint32_t iterations = 0;
    std::string salt;
    std::string hash;
};

// "scheme$iterations$salt$hash"; false for anything else (a clear-text password).
bool ParseStored(std::string_view stored, StoredHash& out) {
    const std::string prefix = std::string(kScheme) + "$";
    if (stored.substr(0, prefix.size()) != prefix)
        return false;
    stored.remove_prefix(prefix.size());
    const std::size_t a = stored.find('$');
    // When the first '$' is missing, b takes npos from a, so the single test below covers both
    // separators.
    const std::size_t b = a == std::string_view::npos ? a : stored.find('$', a + 1);
    // Here a is the number of iteration digits. With one to seven of them the count is at most
    // 9999999, which fits the 32-bit field it is narrowed to.
    if (b == std::string_view::npos || a == 0 || a > 7)
        return false;
    std::uint64_t iterations = 0;
    for (char c : stored.substr(0, a)) {
        if (c < '0' || c > '9')
            return false;
        iterations = iterations * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out.iterations = static_cast<std::uint32_t>(iterations);
    // A further '$' in the text fails as a hex digit. `out` may be partly filled when the result
    // is false.
    return iterations >= 1 && FromHex(stored.substr(a + 1, b - a - 1), out.salt) &&
           FromHex(stored.substr(b + 1), out.hash) && out.hash.size() == kHashBytes;
}

// Equal texts, in a time that depends on the lengths only.
bool SameBytes(std::string_view a, std::string_view b) {
    // Unequal lengths already decide the result; the loop still runs over the longer text, with
    // zeros in place of the shorter one's missing bytes.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

std::string Derive(std::string_view password, std::string_view salt, std::uint32_t iterations) {
    const std::vector<std::uint8_t> key =
        crypto::Pbkdf2Sha256(password, salt, iterations, kHashBytes);
    return std::string(key.begin(), key.end());
}

}  // namespace

std::string HashPassword(std::string_view utf8) {
    std::array<std::uint8_t, kPasswordSaltBytes> salt{};
    if (os::Random().Fill(salt.data(), salt.size()) != os::kErrorSuccess)
        return {};
    const std::string saltBytes(salt.begin(), salt.end());
    const std::string key = Derive(utf8, saltBytes, kPasswordIterations);
    return std::string(kScheme) + "$" + std::to_string(kPasswordIterations) + "$" +
           Hex(salt.data(), salt.size()) + "$" +
           Hex(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
}

bool CheckPassword(std::string_view stored, std::string_view given) {
    if (stored.empty())
        return true;
    StoredHash parsed;
    if (!ParseStored(stored, parsed))
        return SameBytes(stored, given);
    return SameBytes(Derive(given, parsed.salt, parsed.iterations), parsed.hash);
}

bool HasPassword(const ConfigDocument& document) {
    return !document.settings[SettingElement::SysPass].empty();
}

bool SetPassword(ConfigDocument& document, std::string_view utf8) {
    std::string stored;
    if (!utf8.empty()) {
        // Hashed into a local first, so that a failure returns before SysPass is touched.
        stored = HashPassword(utf8);
        if (stored.empty())
            return false;
    }
    document.settings[SettingElement::SysPass] = stored;
    return true;
}

}  // namespace kyt::admin
