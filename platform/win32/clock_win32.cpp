// Windows clock: GetLocalTime and GetTickCount.
#include <windows.h>

#include "platform/clock.h"

namespace kyt::os {
namespace {

class Win32Clock final : public Clock {
  public:
    LocalTime Now() override {
        SYSTEMTIME st{};
        GetLocalTime(&st);
        LocalTime t;
        t.year = st.wYear;
        t.month = st.wMonth;
        // Counted from Sunday as 0, the way SYSTEMTIME gives it.
        t.dayOfWeek = st.wDayOfWeek;
        t.day = st.wDay;
        t.hour = st.wHour;
        t.minute = st.wMinute;
        t.second = st.wSecond;
        t.milliseconds = st.wMilliseconds;
        return t;
    }

    // Milliseconds since Windows started. The 32-bit count wraps to 0 after about 49.7 days, so
    // measure spans by unsigned subtraction instead of comparing two counts.
    std::uint32_t TickCount() override { return GetTickCount(); }
};

}  // namespace

template <>
Clock& DefaultArea<Clock>() {
    static Win32Clock clock;
    return clock;
}

}  // namespace kyt::os
