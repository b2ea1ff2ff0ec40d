#include "service/json_line.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/text_936_strict.h"
#include "platform/json_text.h"
#include "service/day_file.h"
#include "service/service_events.h"

namespace kyt {
namespace {

void AddText(std::string& out, const char* name, std::string_view cp936) {
    out += ",\"";
    out += name;
    out += "\":";
    os::AppendJsonString(out, Decode936Strict(cp936));
}

// Whether the file's last byte is something other than a line end.
bool EndsInsideALine(os::File& file) {
    std::uint64_t size = 0;
    if (file.Size(size) != os::kErrorSuccess || size == 0 ||
        file.Seek(-1, os::SeekOrigin::kEnd, nullptr) != os::kErrorSuccess) {
        return false;
    }
    char last = '\n';
    std::uint32_t read = 0;
    return file.Read(&last, 1, read) == os::kErrorSuccess && read == 1 && last != '\n';
}

}  // namespace

std::string IsoTimeText(const os::LocalTime& time) {
    const int offset = std::abs(time.utcOffsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.milliseconds,
                  time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string JsonLineOf(const Interception& seen) {
    std::string line = "{\"time\":\"" + IsoTimeText(seen.time) + "\"";
    line += ",\"event\":" + std::to_string(EventIdOf(seen));
    AddText(line, "verdict", seen.verdict);
    line += ",\"pid\":" + std::to_string(seen.processId);
    AddText(line, "process", seen.processName);
    AddText(line, "image", seen.image);
    AddText(line, "operation", seen.operation);
    AddText(line, "path", seen.path);
    if (seen.accountFound) {
        AddText(line, "account", seen.account);
    } else {
        line += ",\"account\":null";
    }
    line += '}';
    return line;
}

std::string JsonFilePath(const std::string& logFolder, const os::LocalTime& date) {
    return DayFilePath(logFolder, date, ".jsonl");
}

void AppendJsonLine(const std::string& logFolder, const os::LocalTime& date,
                    std::string_view json) {
    const std::unique_ptr<os::File> file = OpenDayFile(JsonFilePath(logFolder, date), true);
    if (file == nullptr) {
        return;
    }
    std::string bytes;
    bytes.reserve(json.size() + 2);
    if (EndsInsideALine(*file)) {
        bytes += '\n';
    }
    bytes += json;
    bytes += '\n';
    std::uint32_t written = 0;
    if (file->Seek(0, os::SeekOrigin::kEnd, nullptr) == os::kErrorSuccess) {
        file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    }
}

}  // namespace kyt
