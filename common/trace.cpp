/*
 * Formats printf-style messages into fixed buffers and hands them to the debugger output, either
 * as a stamped 8-bit line or as bare wide text.
 */
#include "common/trace.h"

#include <cstdio>
#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace kyt {
namespace {

constexpr std::size_t kMessageBuffer = 4096;  // 4095 bytes and the terminator
constexpr std::size_t kLineBuffer = 2048;     // 2047 bytes and the terminator

}  // namespace

// Uses up `args`; the caller still has to call `va_end`, as DebugTrace does.
void DebugTraceV(const char* format, va_list args) {
    os::LocalTime t = os::SystemClock().Now();
    char message[kMessageBuffer];
    // Cuts a longer message to fit and still ends it with a zero, so it can be joined as a C
    // string below.
    std::vsnprintf(message, sizeof message, format, args);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d:%02d:%02d_%02d:%02d:%02d  ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string line = std::string(stamp) + message + "\r\n";
    if (line.size() > kLineBuffer - 1) {
        line.resize(kLineBuffer - 1);  // the cut may take the line end with it
    }
    os::Debugger().WriteAnsi(line);
}

void DebugTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugTraceV(format, args);
    va_end(args);
}

void WideTrace(const char* format, ...) {
    char text[kMessageBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The formatted bytes are read as UTF-8, so a character split by the buffer's limit ends as
    // U+FFFD.
    os::Debugger().WriteWide(Utf8ToWide(text));
}

}  // namespace kyt
