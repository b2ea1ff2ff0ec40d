#include "platform/host/debug/event_record.h"

#include <charconv>

#include "platform/host/base/fd_io.h"
#include "platform/host/debug/line_escape.h"
#include "platform/host/debug/record_file.h"

namespace kyt::os::host {
namespace {

constexpr std::size_t kFixedFields = 6;

std::vector<std::string_view> SplitAtTabs(std::string_view line) {
    std::vector<std::string_view> pieces;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        pieces.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    pieces.push_back(line);
    return pieces;
}

// The whole text is the number.
template <class Number>
bool ReadNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && at == end;
}

bool IsLevel(std::string_view level) {
    return level == "Error" || level == "Warning" || level == "Information";
}

bool ReadField(std::string_view text, std::pair<std::string, std::string>& field) {
    const std::size_t equals = text.find('=');
    return equals != 0 && equals != std::string_view::npos &&
           Unescape(text.substr(0, equals), field.first) &&
           Unescape(text.substr(equals + 1), field.second);
}

}  // namespace

std::string FormatEventRecord(const EventRecord& record) {
    std::string line = record.time + "\t" + std::to_string(record.pid) + "\t";
    AppendEscaped(line, record.program);
    line += '\t';
    AppendEscaped(line, record.source);
    line += "\t" + record.level + "\t" + std::to_string(record.eventId);
    for (const auto& [name, value] : record.fields) {
        line += '\t';
        AppendEscaped(line, name);
        line += '=';
        AppendEscaped(line, value);
    }
    line += '\n';
    return line;
}

bool ParseEventRecord(std::string_view line, EventRecord& record) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    const std::vector<std::string_view> f = SplitAtTabs(line);
    if (f.size() < kFixedFields || !IsLevel(f[4]) || !ReadNumber(f[1], record.pid) ||
        !ReadNumber(f[5], record.eventId) || !Unescape(f[2], record.program) ||
        !Unescape(f[3], record.source)) {
        return false;
    }
    record.time = std::string(f[0]);
    record.level = std::string(f[4]);
    record.fields.assign(f.size() - kFixedFields, {});
    for (std::size_t i = kFixedFields; i < f.size(); ++i) {
        if (!ReadField(f[i], record.fields[i - kFixedFields])) {
            return false;
        }
    }
    return true;
}

bool AppendEventRecord(const std::string& path, const EventRecord& record) {
    return kyt::host::AppendLocked(path, FormatEventRecord(record));
}

std::vector<EventRecord> ReadEventLog(const std::string& path) {
    return ReadRecordFile<EventRecord>(path, ParseEventRecord);
}

}  // namespace kyt::os::host
