// The inverse of version 2.0.0.0's scramble, to make files of that version in tests: for
// each document byte, a pair of stored bytes in 0x40..0x4F that descrambles to it.
#pragma once

#include <string>
#include <string_view>

#include "installer/existing/old_scramble.h"

namespace kyt::installer::testing {

inline std::string Scramble(std::string_view document, const ScrambleKey& key) {
    const ScrambleOffsets offsets = OffsetsOf(key);
    std::string stored;
    for (char c : document) {
        const auto byte = static_cast<unsigned char>(c);
        const std::uint32_t high = byte >> 4;
        const std::uint32_t low = byte & 15u;
        const std::uint32_t second = 0x40u + ((low + 16u * 16u - offsets.p) % 16u);
        const std::uint32_t d = second + offsets.p;
        const std::uint32_t first = 0x40u + ((high + 16u * 16u * 16u - d - offsets.q) % 16u);
        stored.push_back(static_cast<char>(first));
        stored.push_back(static_cast<char>(second));
    }
    return stored;
}

}  // namespace kyt::installer::testing
