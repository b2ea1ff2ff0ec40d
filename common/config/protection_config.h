// The protection a config.db asks for, read as the service reads it: flags on only for
// the exact text "1", disabled and pathless tasks ignored, at most 64 tasks and at most
// 64 exceptions per task.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kyt {

inline constexpr size_t kMaxProtectionTasks = 64;
inline constexpr size_t kMaxTaskExceptions = 64;
inline constexpr size_t kMaxMainPathBytes = 1024;  // of the path as written in the file
inline constexpr std::string_view kExceptionSeparator = "|";

struct ProtectionSettings {
    bool protectionEnabled = false;    // System
    bool recordingEnabled = false;     // AutoLog
    bool skipExplorerRecords = false;  // SysLog
    bool selfGuardEnabled = false;     // ProtSelf
    bool jsonLogEnabled = false;       // JsonLog: the service's own, not in the image
};

// Kinds in the order of NoRead..NoRaname and SubYesRead..SubYesRaname.
enum class ProtectedKind : size_t { Read, Modify, Delete, Execute, Create, Rename, Count };
inline constexpr size_t kProtectedKindCount = static_cast<size_t>(ProtectedKind::Count);

struct ProtectionTask {
    bool wholeFile = false;  // File: MainPath names one file
    bool audit = false;      // Audit: recorded, not refused
    std::array<bool, kProtectedKindCount> deny{};
    std::array<bool, kProtectedKindCount> allow{};  // only when exceptionsRead
    std::string mainPath;                           // as converted by the path policy
    bool exceptionsRead = false;                    // NoRead is off and SubPath is not empty
    std::vector<std::string> exceptions;            // converted, at most 64
};

struct ProtectionConfig {
    ProtectionSettings settings;
    std::vector<ProtectionTask> tasks;
};

// How paths become what the reader keeps. A converted path longer than its limit is
// skipped, not cut: a cut path would name a different tree. A skipped task or exception
// does not use one of the 64 places.
struct PathPolicy {
    std::function<std::string(std::string_view)> convert;  // empty: kept as written
    size_t maxMainPathBytes = std::numeric_limits<size_t>::max();
    size_t maxExceptionBytes = std::numeric_limits<size_t>::max();
};

enum class ProtectionRead {
    Ok,
    NoRootMarker,  // the plaintext does not begin with "<KytGuard>"
    NoSettings,    // no non-empty Settings element
};

ProtectionRead ReadProtection(std::string_view plaintext, const PathPolicy& policy,
                              ProtectionConfig& out);

}  // namespace kyt
