// Random digits and local time stamps.
#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "platform/clock.h"

namespace kyt {
namespace {

// The Windows C runtime's rand(): the same digits for the same tick count on both
// builds, and no process-wide generator state shared with other threads.
class RuntimeRand {
  public:
    explicit RuntimeRand(std::uint32_t seed) : state_(seed) {}
    unsigned Next() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFFu;
    }

  private:
    std::uint32_t state_;
};

}  // namespace

std::string RandomDigits(std::size_t count) {
    RuntimeRand generator(os::SystemClock().TickCount());
    std::string digits;
    digits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        digits.push_back(static_cast<char>('0' + generator.Next() % 10));
    }
    return digits;
}

std::string TimeStampText() {
    os::LocalTime t = os::SystemClock().Now();
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buffer;
}

std::string DateText() {
    os::LocalTime t = os::SystemClock().Now();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02d", t.year, t.month, t.day);
    return buffer;
}

}  // namespace kyt
