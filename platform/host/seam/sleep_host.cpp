// Host sleep: the thread sleeps on the monotonic clock, resumed after a signal.
#include <chrono>
#include <thread>

#include "platform/sleep.h"

namespace kyt::os {
namespace {

class HostSleeper final : public Sleeper {
  public:
    void Sleep(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

}  // namespace

template <>
Sleeper& DefaultArea<Sleeper>() {
    static HostSleeper sleeper;
    return sleeper;
}

}  // namespace kyt::os
