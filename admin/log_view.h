// The service's interception logs as the console shows them: one file per local day,
// "<folder>\YYYY-MM-DD.log", lines of TAB-separated pieces in code page 936 ending in
// 0D 0D 0A. Read while the service appends: shared for reading and writing, and a last
// line without its end (being written) left for the next read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt::admin {

// The days that have a log file, "YYYY-MM-DD", newest first.
std::vector<std::string> LogDays(const std::u16string& folder);

// UTF-8. A line in the service's form fills every field; any other keeps only `line`.
struct LogEntry {
    std::string time;     // " 9:05:01"
    std::string verdict;  // "拦截", or "未拦截" for an operation a task in audit mode let through
    std::string account;    // the process's account, "未知" when the service found none
    std::string process;    // "w3wp.exe(1234)"
    std::string image;      // the process's program file, drive form
    std::string operation;  // the operation word
    std::string path;       // the file concerned, drive form
    std::string line;       // the whole line
};

// Whether `day` is a "YYYY-MM-DD" text that can name a log file.
bool IsLogDay(std::string_view day);

// The lines of a log file's bytes in file order, code page 936, without line ends or
// empty lines; an unterminated last line only `withUnterminated`.
std::vector<std::string> LogLinesOf(std::string_view bytes, bool withUnterminated);

LogEntry ParseLogLine(std::string_view ansiLine);

// The day's entries, newest first; none when the day has no file or is no day text.
std::vector<LogEntry> ReadLogDay(const std::u16string& folder, const std::string& day);

struct LogFilter {
    std::string verdict;    // the exact word ("拦截", "未拦截"); empty = any
    std::string operation;  // the exact word; empty = any
    std::string process;    // a part of it, any letter case; empty = any
    std::string path;       // a part of it, any letter case; empty = any
};

std::vector<LogEntry> Filter(const std::vector<LogEntry>& entries, const LogFilter& filter);

}  // namespace kyt::admin
