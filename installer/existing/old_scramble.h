// The scramble of version 2.0.0.0's config.db: every pair of stored bytes gives one byte
// of the old document. The key number, moduli and addends are build settings that must be
// the previous version's (installer_settings.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyt::installer {

struct ScrambleKey {
    std::uint32_t number;
    std::uint32_t modulusP;
    std::uint32_t addendP;
    std::uint32_t modulusQ;
    std::uint32_t addendQ;
};

struct ScrambleOffsets {
    std::uint32_t p;
    std::uint32_t q;
};

// The build's key (installer_settings.h).
ScrambleKey OldScrambleKey();
// P and Q: the key number's remainder by each modulus, plus the addend.
ScrambleOffsets OffsetsOf(const ScrambleKey& key);

// Pairs (first, second) from the start; an odd text takes a zero as its last second byte.
// d = second + P, e = first + d + Q, out = low four bits of e, then low four bits of d.
std::string Descramble(std::string_view text, const ScrambleKey& key);

}  // namespace kyt::installer
