// The machine's table of the programs it started: <root>/processes/<pid> names the
// Windows image of a process, <root>/processes/<pid>.exit holds its exit code once it is
// known. Both carry the process's start time, so a reused pid is never taken for the
// process that had it before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyt::host {

struct TableEntry {
    uint64_t startTime = 0;
    uint32_t parentPid = 0;       // the Windows parent: the program that started it
    std::u16string windowsImage;  // e.g. C:\KytSoft\Guard_1\KytGuard.exe
    std::string hostImage;        // the host file that stands for that image
};

std::string ProcessTableDir(const std::string& root);
std::string TableEntryPath(const std::string& root, uint32_t pid);
std::string ExitRecordPath(const std::string& root, uint32_t pid);

bool EnsureProcessTable(const std::string& root);

// The pids the table has an entry for, in increasing order (one directory read).
std::vector<uint32_t> ListTableEntries(const std::string& root);

// The entry of the process that has pid now, if the table knows it (start time matches).
std::optional<TableEntry> ReadTableEntry(const std::string& root, uint32_t pid, uint64_t startTime);
std::optional<uint32_t> ReadExitRecord(const std::string& root, uint32_t pid, uint64_t startTime);
bool WriteExitRecord(const std::string& root, uint32_t pid, uint64_t startTime, uint32_t code);
void RemoveExitRecord(const std::string& root, uint32_t pid, uint64_t startTime);

// Removes the entry and exit record of every process that ended more than `keepSeconds`
// ago, so the table holds the live processes and the recently ended ones (whose codes
// their waiters may still read), not every program the machine ever ran.
void PruneEndedEntries(const std::string& root, int64_t keepSeconds);

// Entry text as written by the console host; its first line is "start <ticks>".
std::string FormatTableEntryTail(uint32_t parentPid, const std::u16string& windowsImage,
                                 const std::string& hostImage);

}  // namespace kyt::host
