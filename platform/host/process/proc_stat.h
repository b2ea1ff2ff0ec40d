// What /proc/PID/stat tells about a process. Reading it is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyt::host {

struct ProcStat {
    char state = '?';  // 'Z' for a zombie that waits for its parent
    uint32_t parentPid = 0;
    uint64_t startTime = 0;  // clock ticks after boot; with the pid it names one process
    char comm[17] = {};      // the kernel's short name, at most 16 bytes
    // Where the command line lies in the process's memory (fields 48 and 49; 0 when the
    // kernel does not show them).
    uint64_t argStart = 0;
    uint64_t argEnd = 0;
};

bool ParseProcStat(const char* text, ProcStat* out);
bool ReadProcStat(uint32_t pid, ProcStat* out);

}  // namespace kyt::host
