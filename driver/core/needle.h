// A fixed text searched for on the hot path (the marker file name): Horspool
// with a shift table computed at compile time, ASCII case folded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/text.h"

namespace kyt::core {

template <size_t N>
struct Needle {
    uint8_t folded[N];
    uint8_t shift[256];
};

// N is the text length without its terminator; 1 <= N < 256.
template <size_t N>
constexpr Needle<N> MakeNeedle(const char (&text)[N + 1]) {
    Needle<N> n{};
    for (size_t i = 0; i < N; ++i)
        n.folded[i] = FoldByte(static_cast<uint8_t>(text[i]));
    for (size_t c = 0; c < 256; ++c)
        n.shift[c] = static_cast<uint8_t>(N);
    for (size_t i = 0; i + 1 < N; ++i)
        n.shift[n.folded[i]] = static_cast<uint8_t>(N - 1 - i);
    return n;
}

template <size_t N>
bool Contains(const Needle<N>& needle, Text text) {
    if (text.length < N)
        return false;
    size_t last = text.length - N;
    const auto* h = reinterpret_cast<const uint8_t*>(text.bytes);
    for (size_t i = 0; i <= last;) {
        size_t k = N;
        while (k > 0 && FoldByte(h[i + k - 1]) == needle.folded[k - 1])
            --k;
        if (k == 0)
            return true;
        i += needle.shift[FoldByte(h[i + N - 1])];
    }
    return false;
}

}  // namespace kyt::core
