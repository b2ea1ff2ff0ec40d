/*
 * Keeps one record file and one socket path per window in a folder, and hands out the window ids
 * from a counter file there. A record is trusted only after its pid and start time are compared
 * with the running process, so files left by a dead process do not pass for a window. Lookups by
 * id merely hide such leftovers, while the listing also deletes them. PrepareUiFolder has to
 * succeed first, because the counter, its lock and the records all live in that folder.
 */
#include "kit/host/automation/ui_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/host/base/file_lock.h"
#include "platform/host/debug/line_escape.h"
#include "platform/host/files/replace_file.h"
#include "platform/host/process/proc_stat.h"

namespace kyt::kit::host {
namespace {

bool MakeFolder(const std::string& path, mode_t mode) {
    // EEXIST is accepted whatever kind of entry holds the name, which is why PrepareUiFolder looks
    // at the result with lstat afterwards.
    return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Takes decimal digits alone: empty text, a sign, a space or a line break makes it fail. On
// failure value may hold the digits read so far.
bool ParseNumber(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// "<id>.rec" -> id; false for any other name.
bool RecordId(const std::string& name, uint32_t& id) {
    constexpr std::string_view kSuffix = ".rec";
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return false;
    }
    uint64_t value = 0;
    // Zero is refused because AllocateUiWindowId returns it for failure, so no window has it.
    if (!ParseNumber(std::string_view(name).substr(0, name.size() - kSuffix.size()), value) ||
        value == 0 || value > UINT32_MAX) {
        return false;
    }
    id = static_cast<uint32_t>(value);
    return true;
}

std::vector<uint32_t> RecordIds(const std::string& root) {
    std::vector<uint32_t> ids;
    DIR* folder = opendir(UiFolder(root).c_str());
    if (folder == nullptr) {
        return ids;
    }
    while (dirent* entry = readdir(folder)) {
        uint32_t id = 0;
        if (RecordId(entry->d_name, id)) {
            ids.push_back(id);
        }
    }
    closedir(folder);
    // readdir gives no useful order; sorting the numbers puts 9 before 10, which sorted file names
    // would not.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A file that cannot be opened and one that does not parse look the same to the caller: no record.
std::optional<UiWindowRecord> ReadRecord(const std::string& root, uint32_t id) {
    std::string text;
    UiWindowRecord record;
    if (!ReadText(UiRecordPath(root, id), text) || !ParseUiRecord(text, id, record)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace

std::string UiFolder(const std::string& root) {
    return root + "/run/ui";
}

std::string UiSocketPath(const std::string& root, uint32_t id) {
    return UiFolder(root) + "/" + std::to_string(id) + ".sock";
}

std::string UiRecordPath(const std::string& root, uint32_t id) {
    return UiFolder(root) + "/" + std::to_string(id) + ".rec";
}

bool PrepareUiFolder(const std::string& root) {
    const std::string folder = UiFolder(root);
    if (!MakeFolder(root + "/run", 0755) || !MakeFolder(folder, 0700)) {
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder is refused, as is a
    // folder that another user owns.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    // The mask takes in the setuid, setgid and sticky bits too. A folder that existed before with
    // a wider mode, such as 0755, is narrowed to 0700 here.
    return (info.st_mode & 07777) == 0700 || chmod(folder.c_str(), 0700) == 0;
}

uint32_t AllocateUiWindowId(const std::string& root) {
    const std::string counter = UiFolder(root) + "/next";
    // The lock lies on a file of its own, because the counter is replaced while the lock is held.
    // It covers reading, adding and writing back, so two processes cannot take the same number.
    kyt::host::ExclusiveFileLock lock(
        open((counter + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.held()) {
        return 0;
    }
    std::string text;
    uint64_t last = 0;
    // With no counter file yet, last stays 0 and the first id is 1; a file holding 41 gives 42.
    if (ReadText(counter, text) && !ParseNumber(text, last)) {
        return 0;  // a damaged counter could hand out a used id again
    }
    if (last >= UINT32_MAX) {
        return 0;
    }
    const uint64_t next = last + 1;
    // The new value is stored before the id is returned. If storing fails, the id is not used.
    if (os::host::ReplaceFile(counter, std::to_string(next)) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(next);
}

// The field order must match ParseUiRecord. The id is left out of the line because the file name
// carries it.
std::string FormatUiRecord(const UiWindowRecord& record) {
    std::string line = std::to_string(record.pid) + "\t" + std::to_string(record.startTime) + "\t";
    os::host::AppendEscaped(line, record.program);
    line += "\t";
    os::host::AppendEscaped(line, record.title);
    return line + "\n";
}

bool ParseUiRecord(const std::string& text, uint32_t id, UiWindowRecord& record) {
    if (text.empty() || text.back() != '\n') {
        return false;  // cut short
    }
    std::vector<std::string_view> fields;
    uint64_t pid = 0;
    // For example, the fields 120, 5000, app.exe and Main give pid 120 and start time 5000. After
    // a failure record may be partly filled, so callers must drop it.
    if (!os::host::SplitFields(std::string_view(text).substr(0, text.size() - 1), 4, fields) ||
        !ParseNumber(fields[0], pid) || pid == 0 || pid > UINT32_MAX ||
        !ParseNumber(fields[1], record.startTime) ||
        !os::host::Unescape(fields[2], record.program) ||
        !os::host::Unescape(fields[3], record.title)) {
        return false;
    }
    record.id = id;
    record.pid = static_cast<uint32_t>(pid);
    return true;
}

bool WriteUiRecord(const std::string& root, const UiWindowRecord& record) {
    return os::host::ReplaceFile(UiRecordPath(root, record.id), FormatUiRecord(record)) == 0;
}

void RemoveUiWindow(const std::string& root, uint32_t id) {
    // The record goes first, so the window stops being found before its socket path disappears.
    // Results are ignored, which makes a second removal harmless.
    unlink(UiRecordPath(root, id).c_str());
    unlink(UiSocketPath(root, id).c_str());
}

// The start time guards against a reused pid: if pid 120 started at 5000 and a later process 120
// started at 9000, the record is dead. A zombie has ended too, though its pid is still listed.
bool UiRecordAlive(const UiWindowRecord& record) {
    kyt::host::ProcStat stat;
    return kyt::host::ReadProcStat(record.pid, &stat) && stat.state != 'Z' &&
           stat.startTime == record.startTime;
}

std::optional<UiWindowRecord> FindUiWindow(const std::string& root, uint32_t id) {
    std::optional<UiWindowRecord> record = ReadRecord(root, id);
    if (record && !UiRecordAlive(*record)) {
        return std::nullopt;
    }
    return record;
}

std::vector<UiWindowRecord> ListUiWindows(const std::string& root) {
    std::vector<UiWindowRecord> live;
    for (uint32_t id : RecordIds(root)) {
        std::optional<UiWindowRecord> record = ReadRecord(root, id);
        if (record && UiRecordAlive(*record)) {
            live.push_back(*record);
        } else if (record) {
            // Only a record that parses and names a dead process is deleted; an unreadable one is
            // skipped and stays on disk.
            RemoveUiWindow(root, id);  // its process ended without removing it
        }
    }
    return live;
}

uint64_t OwnStartTime() {
    kyt::host::ProcStat stat;
    return kyt::host::ReadProcStat(static_cast<uint32_t>(getpid()), &stat) ? stat.startTime : 0;
}

}  // namespace kyt::kit::host
