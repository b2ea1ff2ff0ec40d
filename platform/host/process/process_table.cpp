/*
 * Keeps the started programs as small text files, an entry per pid with an exit record beside it.
 * Callers read either one by pid and start time, and a file with another start time counts as
 * absent. Pruning weighs file times first and then asks /proc whether the process is still the
 * recorded one. Only a counter for temporary names lives in memory, so processes that share a root
 * share the table.
 */
#include "platform/host/process/process_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/host/process/pid_listing.h"
#include "platform/host/process/proc_stat.h"
#include "platform/host/process/raw_io.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

bool ReadNumber(const std::string& text, uint64_t* value) {
    const char* p = text.c_str();
    return raw::ParseDecimal(&p, value) && *p == '\0';
}

// Splits each line at its first blank, so "image C:\a b" keeps the blank in its value. Unknown
// keys are ignored, and the last of a repeated key wins.
std::optional<TableEntry> ParseEntry(std::istream& in) {
    TableEntry entry;
    bool haveStart = false;
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        std::string key = line.substr(0, blank);
        // Without this test npos + 1 would wrap to 0 and a line with no blank would become its own
        // value.
        std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        uint64_t number = 0;
        if (key == "start" && ReadNumber(value, &number)) {
            entry.startTime = number;
            haveStart = true;
        } else if (key == "parent" && ReadNumber(value, &number)) {
            entry.parentPid = static_cast<uint32_t>(number);
        } else if (key == "image") {
            entry.windowsImage = Utf8ToUtf16(value);
        } else if (key == "host") {
            entry.hostImage = value;
        }
    }
    // An entry without a start time cannot be matched to a process, so it counts as none.
    if (!haveStart) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::string ProcessTableDir(const std::string& root) {
    return root + "/processes";
}

std::string TableEntryPath(const std::string& root, uint32_t pid) {
    return ProcessTableDir(root) + "/" + std::to_string(pid);
}

std::string ExitRecordPath(const std::string& root, uint32_t pid) {
    return TableEntryPath(root, pid) + ".exit";
}

bool EnsureProcessTable(const std::string& root) {
    std::string dir = ProcessTableDir(root);
    // EEXIST is also the answer when a plain file has the name, hence the directory check. mkdir
    // makes one level only, so root must exist.
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

std::vector<uint32_t> ListTableEntries(const std::string& root) {
    return ListPidNamedEntries(ProcessTableDir(root));
}

std::optional<TableEntry> ReadTableEntry(const std::string& root, uint32_t pid,
                                         uint64_t startTime) {
    std::ifstream in(TableEntryPath(root, pid));
    if (!in) {
        return std::nullopt;
    }
    std::optional<TableEntry> entry = ParseEntry(in);
    if (!entry || entry->startTime != startTime) {
        return std::nullopt;
    }
    return entry;
}

std::optional<uint32_t> ReadExitRecord(const std::string& root, uint32_t pid, uint64_t startTime) {
    char buffer[64];
    std::string path = ExitRecordPath(root, pid);
    if (raw::ReadSmallFile(path.c_str(), buffer, sizeof buffer) <= 0) {
        return std::nullopt;
    }
    const char* p = buffer;
    uint64_t start = 0;
    uint64_t code = 0;
    // The tests run left to right and move p along: "5000 3" gives code 3 for start time 5000 and
    // nothing for any other. The range check comes before the code is narrowed to 32 bits.
    if (!raw::ParseDecimal(&p, &start) || *p++ != ' ' || !raw::ParseDecimal(&p, &code) ||
        start != startTime || code > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(code);
}

bool WriteExitRecord(const std::string& root, uint32_t pid, uint64_t startTime, uint32_t code) {
    std::string text = std::to_string(startTime) + " " + std::to_string(code) + "\n";
    // A temporary name of the writer's own, so that two writers never share one.
    static std::atomic<unsigned> serial{0};
    // For pid 42 and writer 7 the first name ends in "42.exit.w7.0". The writer's pid separates
    // processes and the serial separates threads; the name is not a plain number, so listings skip
    // it.
    std::string temp = ExitRecordPath(root, pid) + ".w" + std::to_string(getpid()) + "." +
                       std::to_string(serial.fetch_add(1));
    return raw::WriteFileAtomic(temp.c_str(), ExitRecordPath(root, pid).c_str(), text.data(),
                                text.size());
}

void RemoveExitRecord(const std::string& root, uint32_t pid, uint64_t startTime) {
    // A record left for another start time belongs to a different process and stays.
    if (ReadExitRecord(root, pid, startTime)) {
        unlink(ExitRecordPath(root, pid).c_str());
    }
}

namespace {

// The last change of a file in seconds since the epoch; 0 when it is not there.
int64_t ChangedAt(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : 0;
}

// The start time comes from the entry itself, as pruning knows only the pid. A zombie still counts
// as running, because /proc shows it until it is reaped.
bool StillRuns(const std::string& root, uint32_t pid) {
    std::ifstream in(TableEntryPath(root, pid));
    std::optional<TableEntry> entry = in ? ParseEntry(in) : std::nullopt;
    ProcStat stat;
    return entry && ReadProcStat(pid, &stat) && stat.startTime == entry->startTime;
}

}  // namespace

void PruneEndedEntries(const std::string& root, int64_t keepSeconds) {
    const int64_t now = static_cast<int64_t>(time(nullptr));
    for (uint32_t pid : ListTableEntries(root)) {
        const std::string entry = TableEntryPath(root, pid);
        const std::string exit = ExitRecordPath(root, pid);
        // An entry being written has a fresh time; a live process keeps its entry.
        const int64_t last = std::max(ChangedAt(entry), ChangedAt(exit));
        // With 600 seconds to keep, an entry of time 1000 and an exit record of time 1500 stay at
        // 2100 and go at 2101. A missing exit record counts as 0, so the entry's time decides.
        if (now - last > keepSeconds && !StillRuns(root, pid)) {
            // The exit record goes first because listings find only entries: if pruning stops
            // between the two calls, the remaining entry leads a later run back here.
            unlink(exit.c_str());
            unlink(entry.c_str());
        }
    }
}

std::string FormatTableEntryTail(uint32_t parentPid, const std::u16string& windowsImage,
                                 const std::string& hostImage) {
    std::ostringstream out;
    // These keys must match those in ParseEntry, and the values must hold no newline, which
    // CheckSpec ensures before a launch.
    out << "parent " << parentPid << "\n"
        << "image " << Utf16ToUtf8(windowsImage) << "\n"
        << "host " << hostImage << "\n";
    return out.str();
}

}  // namespace kyt::host
