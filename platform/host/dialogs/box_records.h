// The host machine's record of message boxes: `msgbox/boxes` under the root, one
// UTF-8 line per box shown, appended in one write under an exclusive lock:
//   <local time>\t<pid>\t<program>\t<style 0xHHHHHHHH>\t<answer id>\t<how>\t<caption>\t<text>
// <how> says where the answer came from: "queue", "terminal" or "default" (no
// terminal and no queued answer that fits the box: its default button). Texts are
// escaped as line_escape.h says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt::os::host {

struct BoxRecord {
    std::string time;  // "2024-05-01 13:07:09.123"
    long pid = 0;
    std::string program;  // file name of the program that showed the box
    std::uint32_t style = 0;
    int answer = 0;
    std::string source;   // "queue", "terminal" or "default"
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
};

std::string FormatBoxRecord(const BoxRecord& record);
bool ParseBoxRecord(const std::string& line, BoxRecord& record);

// False when the record cannot be written (the box is shown all the same).
bool AppendBoxRecord(const std::string& folder, const BoxRecord& record);
// Every well-formed record of the message-box folder, in order.
std::vector<BoxRecord> ReadBoxRecords(const std::string& folder);

}  // namespace kyt::os::host
