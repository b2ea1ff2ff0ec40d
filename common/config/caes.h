// AES-128 block cipher (FIPS-197) used to store config.db. ECB only: every 16-byte
// block is enciphered on its own, which is what the stored file format requires.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kyt {

class CAES {
  public:
    static constexpr size_t kBlockBytes = 16;
    static constexpr size_t kKeyBytes = 16;

    // The key schedule is expanded here. The first 16 bytes of the text are the key; a
    // shorter text is completed with zero bytes (the product key is always 16 characters).
    explicit CAES(std::string_view key);

    void EncipherBlock(uint8_t* block) const;
    void DecipherBlock(uint8_t* block) const;

    // In place, block by block. A length that is not a multiple of 16 is rounded up to
    // whole blocks: the buffer must hold that many bytes.
    void Encipher(uint8_t* data, size_t length) const;
    void Decipher(uint8_t* data, size_t length) const;

    // Number of bytes the two calls above touch for a given length.
    static constexpr size_t RoundUp(size_t length) {
        return (length + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    }

  private:
    static constexpr size_t kRounds = 10;
    std::array<uint8_t, kBlockBytes*(kRounds + 1)> roundKeys_{};
    // Column words of the equivalent inverse cipher, in the order deciphering uses them.
    std::array<uint32_t, 4 * (kRounds + 1)> decipherKeys_{};
};

}  // namespace kyt
