#include "platform/host/process/image_in_use.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/host/process/proc_stat.h"
#include "platform/host/process/process_table.h"
#include "platform/host/process/snapshot.h"

namespace kyt::host {
namespace {

bool SameFile(const struct stat& a, const std::string& path) {
    struct stat b {};
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A program the machine started with this file as its Windows image.
bool StartedFrom(const std::string& root, uint32_t pid, const struct stat& file) {
    ProcStat stat;
    if (!ReadProcStat(pid, &stat) || stat.state == 'Z') {
        return false;
    }
    auto entry = ReadTableEntry(root, pid, stat.startTime);
    return entry && !entry->hostImage.empty() && SameFile(file, entry->hostImage);
}

// The console host of a started program is a fork of the program that started it and
// never execs; its image is conhost.exe, not the starter's file.
bool IsConsoleHost(uint32_t pid) {
    ProcStat stat;
    return ReadProcStat(pid, &stat) && std::strcmp(stat.comm, "conhost.exe") == 0;
}

}  // namespace

bool IsImageInUse(const std::string& root, const std::string& hostPath) {
    struct stat file {};
    if (stat(hostPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        return false;
    }
    for (uint32_t pid : ListProcessIds()) {
        if (SameFile(file, "/proc/" + std::to_string(pid) + "/exe") && !IsConsoleHost(pid)) {
            return true;
        }
    }
    for (uint32_t pid : ListTableEntries(root)) {
        if (StartedFrom(root, pid, file)) {
            return true;
        }
    }
    return false;
}

}  // namespace kyt::host
