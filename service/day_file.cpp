#include "service/day_file.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "platform/debug_output.h"
#include "service/ansi_format.h"

namespace kyt {
namespace {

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

}  // namespace

std::string DayFilePath(const std::string& logFolder, const os::LocalTime& date,
                        std::string_view extension) {
    char name[48];
    std::snprintf(name, sizeof name, "%4d-%02d-%02d", date.year, date.month, date.day);
    return logFolder + name + std::string(extension);
}

std::unique_ptr<os::File> OpenDayFile(const std::string& path, bool read) {
    std::unique_ptr<os::File> file;
    const std::uint32_t access = os::kAccessWrite | (read ? os::kAccessRead : 0u);
    const os::OpenMode mode{access, os::kShareRead | os::kShareWrite, os::Disposition::kOpenAlways};
    const os::WinError error = os::Files().Open(WidePath(path), mode, file);
    if (error != os::kErrorSuccess) {
        TraceOpenFailed(path, error);
        return nullptr;
    }
    return file;
}

}  // namespace kyt
