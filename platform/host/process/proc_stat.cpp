#include "platform/host/process/proc_stat.h"

#include "platform/host/process/raw_io.h"

namespace kyt::host {
namespace {

const char* LastCloseParen(const char* text) {
    const char* last = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ')') {
            last = p;
        }
    }
    return last;
}

// Skips `count` blank-separated fields.
const char* SkipFields(const char* p, int count) {
    for (int i = 0; i < count && p != nullptr; ++i) {
        while (*p == ' ') {
            ++p;
        }
        while (*p != ' ' && *p != '\0') {
            ++p;
        }
        if (*p == '\0') {
            return nullptr;
        }
    }
    while (p != nullptr && *p == ' ') {
        ++p;
    }
    return p;
}

}  // namespace

// Layout: "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt
// cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime ...".
// The name may hold blanks and parentheses, so fields are counted from the last ')'.
bool ParseProcStat(const char* text, ProcStat* out) {
    const char* open = text;
    while (*open != '\0' && *open != '(') {
        ++open;
    }
    const char* close = LastCloseParen(text);
    if (*open != '(' || close == nullptr || close < open || close[1] != ' ') {
        return false;
    }
    size_t length = static_cast<size_t>(close - open - 1);
    if (length > 16) {
        length = 16;
    }
    for (size_t i = 0; i < length; ++i) {
        out->comm[i] = open[1 + i];
    }
    out->comm[length] = '\0';
    const char* p = close + 2;
    out->state = *p;
    uint64_t parent = 0;
    const char* field = SkipFields(p, 1);
    if (field == nullptr || !raw::ParseDecimal(&field, &parent)) {
        return false;
    }
    out->parentPid = static_cast<uint32_t>(parent);
    field = SkipFields(p, 19);  // state is field 3, starttime field 22
    if (field == nullptr || !raw::ParseDecimal(&field, &out->startTime)) {
        return false;
    }
    const char* args = SkipFields(p, 45);  // arg_start is field 48, arg_end field 49
    const char* argsEnd = args == nullptr ? nullptr : SkipFields(args, 1);
    if (argsEnd != nullptr && raw::ParseDecimal(&args, &out->argStart) &&
        raw::ParseDecimal(&argsEnd, &out->argEnd) && out->argEnd >= out->argStart) {
        return true;
    }
    out->argStart = out->argEnd = 0;  // an older kernel: no command line to show
    return true;
}

bool ReadProcStat(uint32_t pid, ProcStat* out) {
    char path[40];
    size_t used = 0;
    raw::Append(path, sizeof path, &used, "/proc/");
    raw::AppendDecimal(path, sizeof path, &used, pid);
    raw::Append(path, sizeof path, &used, "/stat");
    char buffer[1024];
    if (raw::ReadSmallFile(path, buffer, sizeof buffer) <= 0) {
        return false;
    }
    return ParseProcStat(buffer, out);
}

}  // namespace kyt::host
