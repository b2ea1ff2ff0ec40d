// What the matcher's two forms of the exception texts share: ASCII folding a
// word at a time, and when a scan over a path can stop early.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/text.h"

namespace kyt::core {

// The processor's own word: 8 bytes on x86_64, 4 on i686, where a 64-bit word
// would take register pairs and cost twice the instructions per byte.
using Word = uintptr_t;
inline constexpr size_t kWordBytes = sizeof(Word);

// FoldByte on each byte of a word: only bytes 'A'..'Z' gain 0x20.
template <typename W>
inline W FoldWord(W w) {
    constexpr W ones = static_cast<W>(~W{0} / 0xFF);
    constexpr W highs = static_cast<W>(ones * 0x80);
    W heptets = w & static_cast<W>(~highs);
    W geA = static_cast<W>(heptets + ones * (0x80 - 'A'));
    W gtZ = static_cast<W>(heptets + ones * (0x80 - 'Z' - 1));
    W upper = geA & static_cast<W>(~gtZ) & static_cast<W>(~w) & highs;
    return w | static_cast<W>(upper >> 2);
}

inline Word LoadWord(const void* p) {
    Word w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

// folded (already folded) against raw bytes, n bytes.
inline bool EqualFolded(const uint8_t* folded, const uint8_t* raw, size_t n) {
    size_t i = 0;
    for (; i + kWordBytes <= n; i += kWordBytes) {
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
    for (; i + kWordBytes <= n; i += kWordBytes) {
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
