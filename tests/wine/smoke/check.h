// The checks of the Wine smoke programs: a failed check prints its place and, for
// comparisons, both values; the program's exit code says whether every check held.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

#include "common/text.h"

namespace kyt::wine {

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline std::string Describe(const std::string& text) {
    return "\"" + text + "\"";
}
inline std::string Describe(const std::u16string& text) {
    return "u\"" + WideToUtf8(text) + "\"";
}
inline std::string Describe(const char* text) {
    return Describe(std::string(text));
}
inline std::string Describe(const char16_t* text) {
    return Describe(std::u16string(text));
}
template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
std::string Describe(Number value) {
    return std::to_string(value);
}

inline bool Check(bool ok, const char* what, const char* file, int line) {
    if (!ok) {
        std::printf("%s:%d: FAILED %s\n", file, line, what);
        ++Failures();
    }
    return ok;
}

template <class A, class B>
bool CheckEqual(const A& actual, const B& expected, const char* what, const char* file, int line) {
    const bool ok = actual == expected;
    if (!ok) {
        std::printf("%s:%d: FAILED %s: got %s, want %s\n", file, line, what,
                    Describe(actual).c_str(), Describe(expected).c_str());
        ++Failures();
    }
    return ok;
}

// The program's exit code: 0 when every check held.
inline int Finish(const char* program) {
    std::printf("%s: %d failed checks\n", program, Failures());
    std::fflush(stdout);
    return Failures() == 0 ? 0 : 1;
}

}  // namespace kyt::wine

#define KYT_CHECK(condition) ::kyt::wine::Check((condition), #condition, __FILE__, __LINE__)
#define KYT_CHECK_EQ(actual, expected) \
    ::kyt::wine::CheckEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
