/*
 * Derives key bytes from a password by repeated HMAC-SHA-256. KeyedHmac absorbs the key once into
 * two hash states, and every HMAC afterwards works on copies of them, so the password is not
 * hashed again in each round. Pbkdf2Sha256 joins 32-byte blocks until the requested length is
 * reached.
 */
#include "admin/crypto/pbkdf2.h"

#include <algorithm>

namespace kyt::admin::crypto {
namespace {

constexpr std::size_t kBlockBytes = 64;

// The inner and outer hashes with the padded key already absorbed; PBKDF2 copies them
// for every round instead of hashing the key again.
struct KeyedHmac {
    Sha256 inner;
    Sha256 outer;

    explicit KeyedHmac(std::string_view key) {
        std::uint8_t padded[kBlockBytes] = {};
        // A key over 64 bytes is replaced by its 32-byte digest; either way the rest of the block
        // stays zero.
        if (key.size() > kBlockBytes) {
            const Digest d = Sha256Of(key);
            std::copy(d.begin(), d.end(), padded);
        } else {
            std::copy(key.begin(), key.end(), padded);
        }
        std::uint8_t pad[kBlockBytes];
        for (std::size_t i = 0; i < kBlockBytes; ++i)
            pad[i] = static_cast<std::uint8_t>(padded[i] ^ 0x36);
        inner.Update(pad, kBlockBytes);
        for (std::size_t i = 0; i < kBlockBytes; ++i)
            pad[i] = static_cast<std::uint8_t>(padded[i] ^ 0x5c);
        outer.Update(pad, kBlockBytes);
    }

    Digest Of(const void* data, std::size_t size) const {
        // Finish ends a hash object's use, so the stored states are copied and stay reusable.
        Sha256 in = inner;
        in.Update(data, size);
        const Digest innerDigest = in.Finish();
        Sha256 out = outer;
        out.Update(innerDigest.data(), innerDigest.size());
        return out.Finish();
    }
};

}  // namespace

Digest HmacSha256(std::string_view key, std::string_view message) {
    return KeyedHmac(key).Of(message.data(), message.size());
}

std::vector<std::uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       std::uint32_t iterations, std::size_t length) {
    const KeyedHmac hmac(password);
    std::vector<std::uint8_t> result;
    for (std::uint32_t block = 1; result.size() < length; ++block) {
        std::vector<std::uint8_t> first(salt.begin(), salt.end());
        // The block number follows the salt as four bytes, highest first: block 1 adds 00 00 00
        // 01.
        for (int shift = 24; shift >= 0; shift -= 8)
            first.push_back(static_cast<std::uint8_t>(block >> shift));
        Digest u = hmac.Of(first.data(), first.size());
        Digest t = u;
        // Starts at 1 because u already holds the first round.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            u = hmac.Of(u.data(), u.size());
            for (std::size_t b = 0; b < t.size(); ++b)
                t[b] ^= u[b];
        }
        // The last block is cut to fit: for length 40, the first gives 32 bytes and the second 8.
        const std::size_t take = std::min(t.size(), length - result.size());
        result.insert(result.end(), t.begin(), t.begin() + static_cast<long>(take));
    }
    return result;
}

}  // namespace kyt::admin::crypto
