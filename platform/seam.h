// The OS seam: every area (text codec, clock, files, ...) is an abstract interface
// with a host and a win32 implementation. Shared code reaches an area only through
// its accessor, so a test can put a fault-injecting fake in front of the real one.
#pragma once

#include <atomic>

namespace kyt::os {

// The real implementation of an area; defined once by platform/host or platform/win32.
template <class Area>
Area& DefaultArea();

template <class Area>
class Seam {
  public:
    static Area& Get() {
        Area* replacement = override_.load(std::memory_order_acquire);
        return replacement != nullptr ? *replacement : DefaultArea<Area>();
    }
    // Returns the previous replacement; nullptr restores the real implementation.
    static Area* Replace(Area* replacement) {
        return override_.exchange(replacement, std::memory_order_acq_rel);
    }

  private:
    static inline std::atomic<Area*> override_{nullptr};
};

// Puts a fake in front of an area for the lifetime of the object (tests).
template <class Area>
class ScopedArea {
  public:
    explicit ScopedArea(Area& fake) : previous_(Seam<Area>::Replace(&fake)) {}
    ~ScopedArea() { Seam<Area>::Replace(previous_); }
    ScopedArea(const ScopedArea&) = delete;
    ScopedArea& operator=(const ScopedArea&) = delete;

  private:
    Area* previous_;
};

}  // namespace kyt::os
