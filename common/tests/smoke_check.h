// The checks of the Windows smoke programs: a failed one is printed and counted.
#pragma once

#include <cstdio>

namespace kyt::smoke {

inline int failures = 0;

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace kyt::smoke
