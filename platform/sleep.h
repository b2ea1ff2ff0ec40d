// Seam area: Sleep, so that the service's fixed waits (2 s, 5 min, the 1,000 ms and 500 ms
// polls) run on a fake clock in unit tests.
#pragma once

#include <cstdint>

#include "platform/seam.h"

namespace kyt::os {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    // Suspends the calling thread for at least `milliseconds`.
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

template <>
Sleeper& DefaultArea<Sleeper>();

inline Sleeper& Sleeps() {
    return Seam<Sleeper>::Get();
}

}  // namespace kyt::os
