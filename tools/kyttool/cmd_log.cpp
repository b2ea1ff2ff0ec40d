// kyttool log FOLDER [--day YYYY-MM-DD]: the interception lines of one day's log file
// (today's by default) as UTF-8, one per line without the file's CR CR LF endings.
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>

#include "admin/log_view.h"
#include "platform/clock.h"
#include "service/log_line.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage = "usage: kyttool log FOLDER [--day YYYY-MM-DD]\n";

int Bad(Io& io, const std::string& reason) {
    io.err << "kyttool: " << reason << "\n" << kUsage;
    return 2;
}

// Reads count digits starting at from; the caller must ensure that text is long enough. For
// "2024-03-09", from 5 and count 2 give 0, then 0 * 10 + 3 = 3.
bool Digits(const std::string& text, size_t from, size_t count, int& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The length is tested first, which keeps the fixed positions inside the text. Fields are written
// as they are read, so day may be partly changed on failure.
bool ParseDay(const std::string& text, os::LocalTime& day) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && Digits(text, 0, 4, day.year) &&
           Digits(text, 5, 2, day.month) && Digits(text, 8, 2, day.day) && day.month >= 1 &&
           day.month <= 12 && day.day >= 1 && day.day <= 31;
}

void PrintLines(const std::string& bytes, std::ostream& out) {
    for (const std::string& line : admin::LogLinesOf(bytes, true))
        out << Utf8From936(line) << "\n";
}

}  // namespace

int RunLog(const Args& args, Io& io) {
    os::LocalTime day = os::SystemClock().Now();
    std::string folder;
    for (size_t i = 0; i < args.size(); ++i) {
        // A --day without a value fails this test and ends as an unexpected word.
        if (args[i] == "--day" && i + 1 < args.size()) {
            // The index moves on inside the call, so the message below quotes the value and not
            // the option.
            if (!ParseDay(args[++i], day))
                return Bad(io, "bad day '" + args[i] + "' (expected YYYY-MM-DD)");
        } else if (folder.empty() && !args[i].empty() && args[i].rfind("--", 0) != 0) {
            folder = args[i];
        } else {
            return Bad(io, "unexpected '" + args[i] + "'");
        }
    }
    if (folder.empty())
        return Bad(io, "FOLDER is needed");
    std::error_code ignored;
    // An error while looking is treated like a missing folder, since this overload returns false
    // instead of throwing.
    if (!std::filesystem::is_directory(std::filesystem::u8path(folder), ignored))
        return Bad(io, folder + " is not a folder");
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    const std::string path = LogFilePath(folder, day);
    std::string bytes;
    std::string reason;
    // A missing log is an empty result, told apart from a file that exists but cannot be read.
    if (!std::filesystem::exists(std::filesystem::u8path(path), ignored))
        return FinishOutput(io);  // no refusal that day
    if (!ReadHostFile(path, bytes, reason))
        return Fail(io, reason);
    PrintLines(bytes, io.out);
    return FinishOutput(io);
}

}  // namespace kyt::tool
