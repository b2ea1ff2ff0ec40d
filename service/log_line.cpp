#include "service/log_line.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/text.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "service/ansi_format.h"
#include "service/process_accounts.h"
#include "service/record_split.h"

namespace kyt {
namespace {

constexpr std::size_t kRecordFields = 6;
// What a text-mode stream makes of the line's CR LF on Windows.
constexpr std::string_view kLineEnd = "\r\r\n";

void TraceOpenFailed(const std::string& path, os::WinError error) {
    static const std::string pattern = AnsiPattern(u"fopen false  %s   【%d】");
    os::Debugger().WriteAnsi(FillPattern(pattern, {path, std::to_string(error)}));
}

// Every ANSI code page maps ASCII to itself, and the log folder is ASCII in practice:
// that spares a converter per line.
std::u16string WidePath(const std::string& path) {
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) {
        return c != '\0' && static_cast<unsigned char>(c) < 0x80;  // AnsiToWide stops at a zero
    });
    return ascii ? std::u16string(path.begin(), path.end()) : AnsiToWide(path);
}

void AddField(std::string& line, std::string_view text) {
    line += '\t';
    line += text;
}

}  // namespace

std::string LogClockText(const os::LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

std::optional<std::string> BuildLogLine(std::string_view record, const os::LocalTime& time,
                                        ProcessAccounts& accounts, const DeviceDriveMap& driveMap) {
    const std::vector<std::string> fields = SplitRecordFields(record);
    if (fields.size() != kRecordFields) {
        return std::nullopt;
    }
    std::string account;
    if (!accounts.Find(ParseProcessId(fields[1]), account)) {
        account = AnsiPattern(u"未知");
    }
    const std::string image = ToDrivePath(driveMap, fields[3]);
    const std::string target = ToDrivePath(driveMap, fields[5]);
    std::string line = LogClockText(time);
    line.reserve(line.size() + fields[0].size() + account.size() + fields[2].size() +
                 fields[1].size() + image.size() + fields[4].size() + target.size() + 8);
    AddField(line, fields[0]);
    AddField(line, account);
    AddField(line, fields[2]);
    line += '(';
    line += fields[1];
    line += ')';
    AddField(line, image);
    AddField(line, fields[4]);
    AddField(line, target);
    return line;
}

std::string CutLogLine(std::string line) {
    if (line.size() <= kMaxLogLineBytes) {
        return line;
    }
    std::size_t end = 0;  // a character boundary
    while (end < line.size()) {
        const std::size_t next = end + (IsLeadByte936(line[end]) && end + 1 < line.size() ? 2 : 1);
        if (next > kMaxLogLineBytes) {
            break;
        }
        end = next;
    }
    line.resize(end);
    return line;
}

std::string LogFilePath(const std::string& logFolder, const os::LocalTime& date) {
    char name[48];
    std::snprintf(name, sizeof name, "%4d-%02d-%02d.log", date.year, date.month, date.day);
    return logFolder + name;
}

void AppendLogLine(const std::string& logFolder, std::string_view line) {
    const std::string path = LogFilePath(logFolder, os::SystemClock().Now());
    std::unique_ptr<os::File> file;
    const os::OpenMode mode{os::kAccessWrite, os::kShareRead | os::kShareWrite,
                            os::Disposition::kOpenAlways};
    const os::WinError error = os::Files().Open(WidePath(path), mode, file);
    if (error != os::kErrorSuccess) {
        TraceOpenFailed(path, error);
        return;
    }
    std::string bytes;
    bytes.reserve(line.size() + kLineEnd.size());  // one allocation for the cut line and its end
    bytes.assign(line);
    bytes = CutLogLine(std::move(bytes));
    bytes += kLineEnd;
    std::uint32_t written = 0;
    if (file->Seek(0, os::SeekOrigin::kEnd, nullptr) == os::kErrorSuccess) {
        file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    }
}

}  // namespace kyt
