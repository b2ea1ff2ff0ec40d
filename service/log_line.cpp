#include "service/log_line.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "common/text.h"
#include "service/day_file.h"

namespace kyt {
namespace {

// What a text-mode stream makes of the line's CR LF on Windows.
constexpr std::string_view kLineEnd = "\r\r\n";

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

std::string LogLineOf(const Interception& seen) {
    std::string line = LogClockText(seen.time);
    line.reserve(line.size() + seen.verdict.size() + seen.account.size() + seen.processName.size() +
                 seen.processIdText.size() + seen.image.size() + seen.operation.size() +
                 seen.path.size() + 8);
    AddField(line, seen.verdict);
    AddField(line, seen.account);
    AddField(line, seen.processName);
    line += '(';
    line += seen.processIdText;
    line += ')';
    AddField(line, seen.image);
    AddField(line, seen.operation);
    AddField(line, seen.path);
    return line;
}

std::optional<std::string> BuildLogLine(std::string_view record, const os::LocalTime& time,
                                        ProcessAccounts& accounts, const DeviceDriveMap& driveMap) {
    const std::optional<Interception> seen = ReadInterception(record, time, accounts, driveMap);
    if (!seen) {
        return std::nullopt;
    }
    return LogLineOf(*seen);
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
    return DayFilePath(logFolder, date, ".log");
}

void AppendLogLine(const std::string& logFolder, std::string_view line, const os::LocalTime& date) {
    const std::unique_ptr<os::File> file = OpenDayFile(LogFilePath(logFolder, date));
    if (file == nullptr) {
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

void AppendLogLine(const std::string& logFolder, std::string_view line) {
    AppendLogLine(logFolder, line, os::SystemClock().Now());
}

}  // namespace kyt
