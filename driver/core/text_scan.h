// What the matcher's two forms of the exception texts share: ASCII folding a
// word at a time, and when a scan over a path can stop early.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/text.h"

namespace kyt::core {

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

// FoldByte on each byte of a word: only bytes 'A'..'Z' gain 0x20.
inline uint64_t FoldWord(uint64_t w) {
    uint64_t heptets = w & ~kHighs;
    uint64_t geA = heptets + kOnes * (0x80 - 'A');
    uint64_t gtZ = heptets + kOnes * (0x80 - 'Z' - 1);
    uint64_t upper = geA & ~gtZ & ~w & kHighs;
    return w | (upper >> 2);
}

inline uint64_t LoadWord(const void* p) {
    uint64_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

// folded (already folded) against raw bytes, n bytes.
inline bool EqualFolded(const uint8_t* folded, const uint8_t* raw, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (LoadWord(folded + i) != FoldWord(LoadWord(raw + i)))
            return false;
    }
    for (; i < n; ++i) {
        if (folded[i] != FoldByte(raw[i]))
            return false;
    }
    return true;
}

// Two byte runs equal as they are, a word at a time.
inline bool EqualExact(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (LoadWord(a + i) != LoadWord(b + i))
            return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Where a scan over a path stands: the form's own position and the rules
// (bit i = rule i) with a text seen so far.
struct TextScan {
    uint32_t state;
    uint64_t hits;
};

// The answer cannot change any more: a rule whose matching text denies was
// hit, or (with none of those) every rule that waits for a hit got one.
inline bool Settled(uint64_t hits, uint64_t stopAny, uint64_t stopAll) {
    if ((hits & stopAny) != 0)
        return true;
    return stopAny == 0 && (hits & stopAll) == stopAll;
}

}  // namespace kyt::core
