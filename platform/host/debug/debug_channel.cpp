#include "platform/host/debug/debug_channel.h"

#include <cerrno>
#include <cstdlib>

#include "platform/host/base/fd_io.h"
#include "platform/host/debug/line_escape.h"
#include "platform/host/debug/record_file.h"

namespace kyt::os::host {

std::string FormatDebugRecord(const DebugRecord& record) {
    // The time goes in unescaped, so it must hold no tab or line end.
    std::string line = record.time + "\t" + std::to_string(record.pid) + "\t";
    AppendEscaped(line, record.program);
    line += record.wide ? "\tW\t" : "\tA\t";
    AppendEscaped(line, record.text);
    line += '\n';
    return line;
}

// The record is filled in step by step, so after false it may be partly overwritten.
bool ParseDebugRecord(std::string_view line, DebugRecord& record) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    std::vector<std::string_view> f;
    if (!SplitFields(line, 5, f) || (f[3] != "A" && f[3] != "W")) {
        return false;
    }
    // The whole field must be the number: a zero byte inside it would end strtol early.
    char* end = nullptr;
    std::string pid(f[1]);
    // strtol reports overflow through errno and does not clear it on success.
    errno = 0;
    record.pid = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || end != pid.c_str() + pid.size() || errno != 0) {
        return false;
    }
    record.time = std::string(f[0]);
    record.wide = f[3] == "W";
    return Unescape(f[2], record.program) && Unescape(f[4], record.text);
}

bool AppendDebugRecord(const std::string& channelPath, const DebugRecord& record) {
    return kyt::host::AppendLocked(channelPath, FormatDebugRecord(record));
}

std::vector<DebugRecord> ReadDebugChannel(const std::string& channelPath) {
    return ReadRecordFile<DebugRecord>(channelPath, ParseDebugRecord);
}

}  // namespace kyt::os::host
