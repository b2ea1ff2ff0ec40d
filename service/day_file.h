// The files of one day in the log folder: "%4d-%02d-%02d" of the local date and an
// extension, opened for appending as the day's log is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace kyt {

// logFolder + "2024-03-07" + extension (".log", ".jsonl").
std::string DayFilePath(const std::string& logFolder, const os::LocalTime& date,
                        std::string_view extension);

// Opens the file for writing (and reading, when asked), made when missing, sharing read
// and write so that readers can follow it; "fopen false  %s   【%d】" when it cannot be
// opened.
std::unique_ptr<os::File> OpenDayFile(const std::string& path, bool read = false);

}  // namespace kyt
