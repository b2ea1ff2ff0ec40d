// The driver's whole state: one instance per loaded driver (no globals), made
// by InitDriverState and released by ReleaseAllTables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/text.h"

namespace kyt::core {

enum OperationKind : uint8_t {
    kKindNone = 0,  // not examined / nothing to record
    kKindRead = 1,
    kKindCreate = 2,
    kKindModify = 3,
    kKindExecute = 4,
    kKindDelete = 5,
    kKindRename = 6,
};

struct ProtectionRule {
    uint8_t matchMode;  // 0 = prefix, non-zero = whole path
    uint8_t denyRead;
    uint8_t denyModify;
    uint8_t denyDelete;
    uint8_t denyCreate;
    uint8_t denyRename;
    uint8_t denyExecute;
    CountedString path;
    uint8_t allowRead;
    uint8_t allowModify;
    uint8_t allowDelete;
    uint8_t allowCreate;
    uint8_t allowRename;
    uint8_t allowExecute;
    CountedString* exceptionTexts;  // null when the rule has none
    int32_t exceptionCount;         // 0..64
    uint8_t audit;                  // non-zero: what the rule denies is recorded, not refused
};

inline constexpr int32_t kRuleTableSize = 64;
inline constexpr int32_t kDriveMapSize = 16;
inline constexpr size_t kPendingBufferBytes = 608776;
inline constexpr size_t kQueueBufferBytes = 0x200000;
inline constexpr int32_t kMaxQueuedRecords = 2048;
inline constexpr size_t kRecordBytes = 1024;  // a record and its terminator
inline constexpr size_t kClockBytes = 64;

struct RuleTable {
    ProtectionRule* rules;  // kRuleTableSize entries
    int32_t count;
};

struct DriveMapEntry {
    CountedString driveName;   // requested size 4
    CountedString devicePath;  // requested size 64
};

struct DriveMap {
    DriveMapEntry* entries;  // kDriveMapSize entries
    int32_t count;
};

struct RecordQueue {
    char* buffer;  // kQueueBufferBytes
    int32_t count;
    int32_t total;
    char* lastRecord;  // kRecordBytes
    char lastClock[kClockBytes];
    int32_t writersBusy;  // appends in progress (atomic)
    uint8_t readerBusy;   // a drain is in progress (atomic)
};

// The four settings; bytes 4..7 of the rule-set image. Read atomically.
struct Settings {
    uint8_t protectionEnabled;
    uint8_t selfGuardEnabled;
    uint8_t recordingEnabled;
    uint8_t skipExplorerRecords;
};

// Precomputed search structures for IsDenied, built when a rule set is
// applied; null means IsDenied scans the table plainly.
struct ExceptionMatcher;

// Choices of the platform, fixed for the driver's life.
struct CoreOptions {
    // Windows: exception texts fold ASCII case like every other comparison. The host:
    // an exception place applies only to its own spelling, since "upload" and "UPLOAD"
    // are two folders there.
    TextCase exceptionCase = TextCase::kFoldAscii;
};

struct DriverState {
    KernelServices* services;
    TextCase exceptionCase;  // from CoreOptions
    Settings settings;
    RuleTable ruleTable;
    CountedString guardedPrefix;
    DriveMap driveMap;
    uint8_t* pending;  // kPendingBufferBytes
    int32_t pendingLength;
    uint8_t rulesPending;    // atomic
    uint8_t tablesUpdating;  // atomic: the tables are being swapped
    uint8_t applying;        // atomic: a thread is building the pending set
    // The rule array the next rule set is built into, outside the table lock.
    ProtectionRule* spareRules;  // kRuleTableSize entries
    RecordQueue queue;
    ExceptionMatcher* matcher;
    void* clientPort;
};

// State of load: every table created and empty, every flag and setting 0.
// False on allocation failure, with nothing left allocated.
bool InitDriverState(DriverState* state, KernelServices* services, CoreOptions options = {});

// Frees every table and buffer; the state may be initialised again afterwards.
void ReleaseAllTables(DriverState& state);

// Snapshot of settings and counters, taken under the table lock.
struct CoreStatus {
    uint8_t protectionEnabled;
    uint8_t selfGuardEnabled;
    uint8_t recordingEnabled;
    uint8_t skipExplorerRecords;
    int32_t ruleCount;
    int32_t driveMapCount;
    int32_t queuedRecords;
    int32_t queuedBytes;
    uint8_t rulesPending;
    uint16_t prefixLength;
    char prefix[1025];  // zero-terminated copy of the guarded prefix
};

void GetCoreStatus(DriverState& state, CoreStatus* status);

}  // namespace kyt::core
