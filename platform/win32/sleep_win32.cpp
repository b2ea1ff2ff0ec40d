// Windows sleep: Sleep.
#include <windows.h>

#include "platform/sleep.h"

namespace kyt::os {
namespace {

class Win32Sleeper final : public Sleeper {
  public:
    // The :: prefix selects the Windows function; an unqualified call would find this method again
    // and recurse without end.
    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

template <>
Sleeper& DefaultArea<Sleeper>() {
    static Win32Sleeper sleeper;
    return sleeper;
}

}  // namespace kyt::os
