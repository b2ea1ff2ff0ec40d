// Layouts of the control port "\Kyt_New_FilterPort", shared by the driver and
// the service. Everything is little-endian; texts are code page 936 bytes and
// carry no terminator unless a field says so. Freestanding: no library headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kyt::wire {

inline constexpr char16_t kPortName[] = u"\\Kyt_New_FilterPort";

enum Command : int32_t {
    CMD_LOAD_RULE_SET = 0,
    CMD_SET_GUARDED_PREFIX = 1,
    CMD_FETCH_RECORDS = 2,
    CMD_SET_DRIVE_MAP = 3,
};

inline constexpr int32_t kMaxRules = 64;
inline constexpr int32_t kMaxExceptions = 64;
inline constexpr int32_t kRulePathBytes = 1024;
inline constexpr int32_t kExceptionTextBytes = 128;
inline constexpr int32_t kMaxGuardedPrefixBytes = 1024;
inline constexpr int32_t kMaxDriveMapRecords = 16;
inline constexpr int32_t kDriveNameBytes = 4;
inline constexpr int32_t kDevicePathBytes = 64;
inline constexpr int32_t kRecordReplyBytes = 0x200000;  // the queue's capacity

struct ControlMessageHeader {
    int32_t command;
    int32_t headerSize;  // always 12; the payload is read at offset 12 regardless
    int32_t payloadLength;
};

struct ExceptionSlot {
    int32_t length;  // at most 128
    uint8_t text[kExceptionTextBytes];
};

// The six kinds are in wire order here: Read, Modify, Delete, Execute, Create, Rename.
struct RuleEntry {
    uint8_t matchMode;  // 0 = prefix, non-zero = whole path
    uint8_t denyRead;
    uint8_t denyModify;
    uint8_t denyDelete;
    uint8_t denyExecute;
    uint8_t denyCreate;
    uint8_t denyRename;
    uint8_t allowRead;
    uint8_t allowModify;
    uint8_t allowDelete;
    uint8_t allowExecute;
    uint8_t allowCreate;
    uint8_t allowRename;
    // Non-zero: the task only records what it would refuse ("未拦截") and refuses
    // nothing. Was reserved (0); a driver that ignores it enforces, the safe side.
    uint8_t audit;
    uint8_t reserved[2];
    int32_t exceptionCount;  // clamped to 0..64 by the driver
    int32_t pathLength;      // at most 1024
    uint8_t path[kRulePathBytes];
    ExceptionSlot exceptions[kMaxExceptions];
};

struct RuleSetImage {
    int32_t ruleCount;
    uint8_t protectionEnabled;
    uint8_t selfGuardEnabled;
    uint8_t recordingEnabled;
    uint8_t skipExplorerRecords;
    RuleEntry rules[kMaxRules];
};

struct DriveMapRecord {
    char driveName[kDriveNameBytes];    // zero-terminated, e.g. "C:"
    char devicePath[kDevicePathBytes];  // zero-terminated, e.g. "\Device\HarddiskVolume2"
};

inline constexpr size_t kHeaderBytes = 12;
inline constexpr size_t kRuleSetImageBytes = 607752;
inline constexpr size_t kDriveMapRecordBytes = 68;

static_assert(sizeof(ControlMessageHeader) == kHeaderBytes);
static_assert(offsetof(ControlMessageHeader, command) == 0);
static_assert(offsetof(ControlMessageHeader, headerSize) == 4);
static_assert(offsetof(ControlMessageHeader, payloadLength) == 8);

static_assert(sizeof(ExceptionSlot) == 132);
static_assert(offsetof(ExceptionSlot, length) == 0);
static_assert(offsetof(ExceptionSlot, text) == 4);

static_assert(sizeof(RuleEntry) == 9496);
static_assert(offsetof(RuleEntry, matchMode) == 0);
static_assert(offsetof(RuleEntry, denyRead) == 1);
static_assert(offsetof(RuleEntry, denyModify) == 2);
static_assert(offsetof(RuleEntry, denyDelete) == 3);
static_assert(offsetof(RuleEntry, denyExecute) == 4);
static_assert(offsetof(RuleEntry, denyCreate) == 5);
static_assert(offsetof(RuleEntry, denyRename) == 6);
static_assert(offsetof(RuleEntry, allowRead) == 7);
static_assert(offsetof(RuleEntry, allowModify) == 8);
static_assert(offsetof(RuleEntry, allowDelete) == 9);
static_assert(offsetof(RuleEntry, allowExecute) == 10);
static_assert(offsetof(RuleEntry, allowCreate) == 11);
static_assert(offsetof(RuleEntry, allowRename) == 12);
static_assert(offsetof(RuleEntry, audit) == 13);
static_assert(offsetof(RuleEntry, reserved) == 14);
static_assert(offsetof(RuleEntry, exceptionCount) == 16);
static_assert(offsetof(RuleEntry, pathLength) == 20);
static_assert(offsetof(RuleEntry, path) == 24);
static_assert(offsetof(RuleEntry, exceptions) == 1048);

static_assert(sizeof(RuleSetImage) == kRuleSetImageBytes);
static_assert(offsetof(RuleSetImage, ruleCount) == 0);
static_assert(offsetof(RuleSetImage, protectionEnabled) == 4);
static_assert(offsetof(RuleSetImage, selfGuardEnabled) == 5);
static_assert(offsetof(RuleSetImage, recordingEnabled) == 6);
static_assert(offsetof(RuleSetImage, skipExplorerRecords) == 7);
static_assert(offsetof(RuleSetImage, rules) == 8);

static_assert(sizeof(DriveMapRecord) == kDriveMapRecordBytes);
static_assert(offsetof(DriveMapRecord, driveName) == 0);
static_assert(offsetof(DriveMapRecord, devicePath) == 4);

// NTSTATUS values the port answers with.
inline constexpr uint32_t kStatusSuccess = 0x00000000u;
inline constexpr uint32_t kStatusInvalidParameter = 0xC000000Du;
inline constexpr uint32_t kStatusAccessDenied = 0xC0000022u;

}  // namespace kyt::wire
