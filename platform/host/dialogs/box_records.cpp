/*
 * Writes and reads the log of message boxes, eight tab-separated fields to a line. FormatBoxRecord
 * escapes program, caption and text; ParseBoxRecord splits at raw tabs, checks the numbers and
 * then unescapes the same three. The field order in both must match.
 */
#include "platform/host/dialogs/box_records.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/host/base/fd_io.h"
#include "platform/host/debug/line_escape.h"

namespace kyt::os::host {
namespace {

// The whole field must be the number: a zero byte inside it would end strtoull early.
bool ParseNumber(std::string_view text, int base, unsigned long long& value) {
    std::string copy(text);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error must go
    // first.
    errno = 0;
    value = std::strtoull(copy.c_str(), &end, base);
    // strtoull accepts a minus sign and wraps the value, hence the test of the first character.
    return !copy.empty() && end == copy.c_str() + copy.size() && errno == 0 && copy[0] != '-';
}

}  // namespace

std::string FormatBoxRecord(const BoxRecord& r) {
    char style[16];
    std::snprintf(style, sizeof style, "0x%08X", r.style);
    std::string line = r.time + "\t" + std::to_string(r.pid) + "\t";
    AppendEscaped(line, r.program);
    // The source is written raw, as the time is, so neither may hold a tab or line end.
    line += std::string("\t") + style + "\t" + std::to_string(r.answer) + "\t" + r.source + "\t";
    AppendEscaped(line, r.caption);
    line += '\t';
    AppendEscaped(line, r.text);
    return line + '\n';
}

bool ParseBoxRecord(const std::string& line, BoxRecord& r) {
    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') {
        body.remove_suffix(1);
    }
    std::vector<std::string_view> f;
    unsigned long long pid = 0, style = 0, answer = 0;
    // Ranges are checked before the narrowing casts below. "0x00000004" loses its prefix and reads
    // as 4; an answer of 65536 is refused.
    if (!SplitFields(body, 8, f) || !ParseNumber(f[1], 10, pid) ||
        pid > static_cast<unsigned long long>(LONG_MAX) || f[3].substr(0, 2) != "0x" ||
        !ParseNumber(f[3].substr(2), 16, style) || style > 0xFFFFFFFFull ||
        !ParseNumber(f[4], 10, answer) || answer > 0xFFFF) {
        return false;
    }
    r.time = std::string(f[0]);
    r.pid = static_cast<long>(pid);
    r.style = static_cast<std::uint32_t>(style);
    r.answer = static_cast<int>(answer);
    r.source = std::string(f[5]);
    // Stops at the first broken escape; by then the other fields of `r` are already set.
    return Unescape(f[2], r.program) && Unescape(f[6], r.caption) && Unescape(f[7], r.text);
}

bool AppendBoxRecord(const std::string& folder, const BoxRecord& record) {
    ::mkdir(folder.c_str(), 0755);
    return kyt::host::AppendLocked(folder + "/boxes", FormatBoxRecord(record));
}

std::vector<BoxRecord> ReadBoxRecords(const std::string& folder) {
    std::vector<BoxRecord> records;
    std::ifstream in(folder + "/boxes", std::ios::binary);
    std::string line;
    BoxRecord record;
    while (std::getline(in, line)) {
        if (ParseBoxRecord(line, record)) {
            records.push_back(record);
        }
    }
    return records;
}

}  // namespace kyt::os::host
