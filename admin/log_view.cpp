/*
 * Finds, reads, splits and filters daily log files, keeping no state between calls. LogDays lists
 * the days; ReadLogDay checks the day text, reads the file, cuts it with LogLinesOf and passes the
 * lines to ParseLogLine from last to first. Lines are cut and split as code page 936 bytes, while
 * Filter works on the UTF-8 entries that result.
 */
#include "admin/log_view.h"

#include <algorithm>
#include <memory>

#include "admin/text_936.h"
#include "common/text.h"
#include "platform/files.h"

namespace kyt::admin {
namespace {

// The limit also keeps the sizes that ReadShared casts to 32 bits within range.
constexpr std::size_t kMaxLogBytes = std::size_t{512} << 20;
// time, verdict, account, name(pid), image, operation, path
constexpr std::size_t kLogPieces = 7;

std::u16string Folder(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
        folder += u'\\';
    return folder;
}

bool ReadShared(const std::u16string& path, std::string& bytes) {
    const os::OpenMode mode{os::kAccessRead, os::kShareRead | os::kShareWrite,
                            os::Disposition::kOpenExisting};
    std::unique_ptr<os::File> file;
    std::uint64_t size = 0;
    if (os::Files().Open(path, mode, file) != os::kErrorSuccess ||
        file->Size(size) != os::kErrorSuccess || size > kMaxLogBytes)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    std::uint32_t got = 1;
    // got starts at 1 to enter the loop; a read of 0 bytes ends it if the file shrank, and the
    // resize drops the unfilled tail. Bytes appended after the Size call are left for a later
    // read.
    while (done < bytes.size() && got > 0) {
        if (file->Read(&bytes[done], static_cast<std::uint32_t>(bytes.size() - done), got) !=
            os::kErrorSuccess)
            return false;
        done += got;
    }
    bytes.resize(done);
    return true;
}

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass unchanged.
char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ContainsFolded(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return Fold(a) == Fold(b); }) != text.end();
}

}  // namespace

// Checks the shape, not the calendar: month 99 passes. Digits and two dashes leave no place for a
// folder separator in the file name ReadLogDay builds.
bool IsLogDay(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-')
        return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (day[i] < '0' || day[i] > '9')
            return false;
    }
    return true;
}

std::vector<std::string> LogDays(const std::u16string& folder) {
    std::vector<os::FolderEntry> entries;
    std::vector<std::string> days;
    if (os::Files().ListFolder(Folder(folder) + u"*.log", entries) != os::kErrorSuccess)
        return days;
    for (const os::FolderEntry& entry : entries) {
        const std::string name = WideToUtf8(entry.name);
        // 14 is the 10-character day plus ".log"; the size is tested first because compare throws
        // when its start lies past the end.
        if ((entry.attributes & os::kAttributeDirectory) == 0 && name.size() == 14 &&
            name.compare(10, 4, ".log") == 0 && IsLogDay(std::string_view(name).substr(0, 10)))
            days.push_back(name.substr(0, 10));
    }
    // Sorting through reverse iterators gives descending order, and fixed-width text with the year
    // first sorts as dates do.
    std::sort(days.rbegin(), days.rend());
    return days;
}

std::vector<std::string> LogLinesOf(std::string_view bytes, bool withUnterminated) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos && !withUnterminated)
            break;
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // A loop, because a line ending in 0D 0D 0A has two carriage returns to lose.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

LogEntry ParseLogLine(std::string_view ansiLine) {
    LogEntry entry;
    entry.line = Utf8From936(ansiLine);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = ansiLine.find('\t', start);
        // For the last piece tab is npos, and substr clamps the count to what remains. Splitting
        // before conversion works because no trail byte in code page 936 equals TAB.
        pieces.push_back(ansiLine.substr(start, tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // Empty pieces count too, so a line in the full form has exactly six TABs.
    if (pieces.size() != kLogPieces)
        return entry;
    entry.time = Utf8From936(pieces[0]);
    entry.verdict = Utf8From936(pieces[1]);
    entry.account = Utf8From936(pieces[2]);
    entry.process = Utf8From936(pieces[3]);
    entry.image = Utf8From936(pieces[4]);
    entry.operation = Utf8From936(pieces[5]);
    entry.path = Utf8From936(pieces[6]);
    return entry;
}

std::vector<LogEntry> ReadLogDay(const std::u16string& folder, const std::string& day) {
    std::vector<LogEntry> entries;
    std::string bytes;
    if (!IsLogDay(day) || !ReadShared(Folder(folder) + Utf8ToWide(day) + u".log", bytes))
        return entries;
    const std::vector<std::string> lines = LogLinesOf(bytes, false);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        entries.push_back(ParseLogLine(*it));
    return entries;
}

std::vector<LogEntry> Filter(const std::vector<LogEntry>& entries, const LogFilter& filter) {
    std::vector<LogEntry> kept;
    for (const LogEntry& e : entries) {
        // Empty conditions are passed over before the search, since ContainsFolded finds an empty
        // part in no empty text.
        if ((filter.verdict.empty() || e.verdict == filter.verdict) &&
            (filter.operation.empty() || e.operation == filter.operation) &&
            (filter.process.empty() || ContainsFolded(e.process, filter.process)) &&
            (filter.path.empty() || ContainsFolded(e.path, filter.path)))
            kept.push_back(e);
    }
    return kept;
}

}  // namespace kyt::admin
