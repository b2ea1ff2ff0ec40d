/*
 * Supplies the time and the program name for a record: the clock is read on every call, the name
 * once per process.
 */
#include "platform/host/debug/record_stamp.h"

#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace kyt::os::host {
namespace {

std::string ReadProgramName() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the length it returns must bound the string.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "unknown";
    }
    std::string full(path, static_cast<std::size_t>(n));
    return full.substr(full.find_last_of('/') + 1);
}

}  // namespace

std::string RecordTimeText() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    localtime_r(&now.tv_sec, &t);
    char text[64];
    // tm counts years from 1900 and months from 0: 124 and 4 print as 2024-05.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, now.tv_nsec / 1000000);
    return text;
}

const std::string& RunningProgramName() {
    static const std::string name = ReadProgramName();
    return name;
}

}  // namespace kyt::os::host
