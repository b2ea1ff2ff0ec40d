// Diagnostics to the debugger output: time-stamped ANSI lines and plain wide texts.
#pragma once

#include <cstdarg>

#if defined(__MINGW32__)
#define KYT_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define KYT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace kyt {

// One ANSI debugger line: local time as "2024:05:01_13:07:09  ", the formatted
// message (at most 4095 bytes) and CR LF; a line longer than 2047 bytes is cut
// to 2047 bytes, its line end included.
void DebugTrace(const char* format, ...) KYT_PRINTF(1, 2);
void DebugTraceV(const char* format, va_list args);

// A wide debugger text without time stamp or line end; `format` is UTF-8 printf
// text (arguments formatted as by printf, then the whole text converted to UTF-16).
void WideTrace(const char* format, ...) KYT_PRINTF(1, 2);

}  // namespace kyt
