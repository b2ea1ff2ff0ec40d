// Seam area: random bytes from the system's cryptographic source (salts, keys).
#pragma once

#include <cstddef>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Fills all `size` bytes, or fails with nothing promised about the buffer.
    virtual WinError Fill(void* buffer, std::size_t size) = 0;
};

template <>
RandomSource& DefaultArea<RandomSource>();

inline RandomSource& Random() {
    return Seam<RandomSource>::Get();
}

}  // namespace kyt::os
