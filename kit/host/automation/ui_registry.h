// The machine's registry of open windows: <root>/run/ui/ (mode 0700) holds, per window,
// <id>.sock (its automation socket) and <id>.rec (one line: pid, process start time,
// program file name, title; tab-separated, fields escaped as the machine's record files
// are). Ids come from a counter under a lock (<root>/run/ui/next), so an id is never
// given twice on a machine. A record whose process has ended is stale: readers ignore it
// and the listing removes it with its socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyt::kit::host {

struct UiWindowRecord {
    uint32_t id = 0;
    uint32_t pid = 0;
    uint64_t startTime = 0;  // the process's start in clock ticks after boot (/proc)
    std::string program;     // the program's file name, e.g. KytGuardSetup.exe
    std::string title;       // UTF-8
};

std::string UiFolder(const std::string& root);
std::string UiSocketPath(const std::string& root, uint32_t id);
std::string UiRecordPath(const std::string& root, uint32_t id);

// Makes <root>/run/ui as a folder of this user, mode 0700; false when it cannot be one.
bool PrepareUiFolder(const std::string& root);
// The next id of the machine (1, 2, ...); 0 when the counter cannot be kept.
uint32_t AllocateUiWindowId(const std::string& root);

std::string FormatUiRecord(const UiWindowRecord& record);
bool ParseUiRecord(const std::string& text, uint32_t id, UiWindowRecord& record);

// Replaces the window's record as a whole.
bool WriteUiRecord(const std::string& root, const UiWindowRecord& record);
void RemoveUiWindow(const std::string& root, uint32_t id);

// True while the process the record names runs (same pid and start time, no zombie).
bool UiRecordAlive(const UiWindowRecord& record);
// The record of a live window, if there is one with that id.
std::optional<UiWindowRecord> FindUiWindow(const std::string& root, uint32_t id);
// Every live window in id order; stale records and their sockets are removed.
std::vector<UiWindowRecord> ListUiWindows(const std::string& root);

// The start time of the calling process (for its own records).
uint64_t OwnStartTime();

}  // namespace kyt::kit::host
