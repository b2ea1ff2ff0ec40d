// The host machine's debugger-output channel: the file `debug.log` under the root
// collects every OutputDebugString call of every program as one line
//   <local time>\t<pid>\t<program>\t<A|W>\t<text>\n
// A = ANSI call (text converted from the machine's code page), W = wide call. The
// text is UTF-8 with "\\", "\r", "\n", "\t" and "\xHH" (other control bytes)
// escaped, so a record is always exactly one line. Each record is written with a
// single append under an exclusive lock: concurrent programs never interleave.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

struct DebugRecord {
    std::string time;  // "2024-05-01 13:07:09.123"
    long pid = 0;
    std::string program;  // file name of the program
    bool wide = false;
    std::string text;  // UTF-8, unescaped
};

std::string FormatDebugRecord(const DebugRecord& record);
bool ParseDebugRecord(std::string_view line, DebugRecord& record);

// False when the channel cannot be written (the call itself never fails on Windows).
bool AppendDebugRecord(const std::string& channelPath, const DebugRecord& record);
// Every well-formed record of the channel, in order; empty when there is none. A last
// line without its line end (a record being appended) is not read yet.
std::vector<DebugRecord> ReadDebugChannel(const std::string& channelPath);

}  // namespace kyt::os::host
