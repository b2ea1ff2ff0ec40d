// Which OperationKind a request is, and how a rename is judged.
#include "driver/core/core.h"
#include "driver/core/internal.h"

namespace kyt::core {

namespace {

constexpr uint32_t kFileDispositionInformation = 13;
constexpr uint32_t kFileRenameInformation = 10;
constexpr uint32_t kFileBasicInformation = 4;
constexpr uint32_t kFileAllocationInformation = 19;
constexpr uint32_t kFileEndOfFileInformation = 20;
static_assert(kFileLinkInformation == 11, "FileLinkInformation");

// The known dispositions run from 0 to 5 without a gap; ClassExamined relies on that when it
// compares with FILE_OVERWRITE_IF.
constexpr uint32_t FILE_SUPERSEDE = 0;
constexpr uint32_t FILE_OPEN = 1;
constexpr uint32_t FILE_CREATE = 2;
constexpr uint32_t FILE_OPEN_IF = 3;
constexpr uint32_t FILE_OVERWRITE = 4;
constexpr uint32_t FILE_OVERWRITE_IF = 5;

constexpr uint32_t FILE_DIRECTORY_FILE = 0x1;
constexpr uint32_t FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
constexpr uint32_t FILE_NON_DIRECTORY_FILE = 0x40;
constexpr uint32_t FILE_DELETE_ON_CLOSE = 0x1000;
constexpr uint32_t FILE_OPEN_BY_FILE_ID = 0x2000;
constexpr uint32_t FILE_OPEN_FOR_BACKUP_INTENT = 0x4000;
constexpr uint32_t FILE_OPEN_NO_RECALL = 0x400000;
constexpr uint32_t FILE_OPEN_FOR_FREE_SPACE_QUERY = 0x800000;

uint8_t ClassifySetInformation(uint32_t informationClass) {
    switch (informationClass) {
        case kFileDispositionInformation:
            return kKindDelete;
        case kFileRenameInformation:
            return kKindRename;
        case kFileLinkInformation:
            return kKindCreate;  // a new name; ClassifyLink also looks at the file's own rules
        case kFileBasicInformation:
        // A truncation (to zero or any size) changes the file as a write does.
        case kFileAllocationInformation:
        case kFileEndOfFileInformation:
            return kKindModify;
        default:
            return kKindNone;
    }
}

// Handles dispositions above 5, for which only the options are left to judge by. One bit of
// kReadOptions is enough for a read, while kSyncFile needs both of its bits: 0x60 gives a read,
// 0x40 alone gives kKindNone.
uint8_t ClassifyOtherDisposition(uint32_t options) {
    constexpr uint32_t kReadOptions = FILE_DIRECTORY_FILE | FILE_OPEN_BY_FILE_ID |
                                      FILE_OPEN_FOR_BACKUP_INTENT | FILE_OPEN_NO_RECALL |
                                      FILE_OPEN_FOR_FREE_SPACE_QUERY;
    constexpr uint32_t kSyncFile = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
    if ((options & kReadOptions) != 0 || (options & kSyncFile) == kSyncFile)
        return kKindRead;
    return kKindNone;
}

uint8_t ClassifyCreate(DriverState& state, uint32_t optionsWord, Text path, void* volume) {
    // The word 0x01000040 splits into disposition 1, FILE_OPEN, and options 0x40, which makes it a
    // read.
    uint32_t disposition = optionsWord >> 24;
    uint32_t options = optionsWord & 0x00FFFFFFu;
    // Comes before the disposition, because the file goes away on close however it was opened; a
    // plain FILE_OPEN with this bit is a delete, not a read.
    if ((options & FILE_DELETE_ON_CLOSE) != 0)
        return kKindDelete;
    switch (disposition) {
        case FILE_CREATE:
            return kKindCreate;
        case FILE_OPEN_IF:
            // The two "if" dispositions create a missing file and otherwise open or overwrite it,
            // so only they need the existence test.
            return state.services->FileExists(volume, path) ? kKindRead : kKindCreate;
        case FILE_OVERWRITE_IF:
            return state.services->FileExists(volume, path) ? kKindModify : kKindCreate;
        // Superseding counts as a modification without asking whether the file exists.
        case FILE_SUPERSEDE:
        case FILE_OVERWRITE:
            return kKindModify;
        case FILE_OPEN:
            return kKindRead;
        default:
            return ClassifyOtherDisposition(options);
    }
}

}  // namespace

uint8_t ClassifyOperation(DriverState& state, uint8_t majorFunction, uint32_t parameter, Text path,
                          void* volumeContext) {
    switch (majorFunction) {
        case IRP_MJ_READ:
            return kKindRead;
        case IRP_MJ_WRITE:
        case IRP_MJ_SET_SECURITY:
            return kKindModify;
        case IRP_MJ_SET_INFORMATION:
            return ClassifySetInformation(parameter);
        case IRP_MJ_CREATE:
            return ClassifyCreate(state, parameter, path, volumeContext);
        case IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION:
            // Pages of a writable section reach the file without any IRP_MJ_WRITE.
            return parameter != 0 ? kKindModify : kKindNone;
        default:
            return kKindNone;
    }
}

RenameVerdict ClassifyRename(const DriverState& state, Text source, Text target) {
    if (IsRecycleBinPath(target)) {
        // Moving a file into the recycle bin is deleting it.
        return RenameVerdict{RuleVerdictOf(state, source, kKindDelete), kKindDelete};
    }
    bool s = IsUnderAnyRule(state, source);
    bool t = IsUnderAnyRule(state, target);
    if (s && t) {
        RuleVerdict from = RuleVerdictOf(state, source, kKindRename);
        RuleVerdict to = RuleVerdictOf(state, target, kKindRename);
        return RenameVerdict{Stronger(from, to), kKindRename};
    }
    if (s)
        return RenameVerdict{RuleVerdictOf(state, source, kKindDelete), kKindDelete};
    if (t)
        return RenameVerdict{RuleVerdictOf(state, target, kKindCreate), kKindCreate};
    return RenameVerdict{RuleVerdict::kAllow, kKindNone};
}

RenameVerdict ClassifyLink(const DriverState& state, Text source, Text target) {
    // A second name would carry the file out of its rules: whatever they keep from
    // being changed, deleted or read must not get a name they do not cover.
    constexpr uint8_t kKept[] = {kKindModify, kKindDelete, kKindRead};
    RenameVerdict audited{RuleVerdict::kAllow, kKindCreate};
    for (uint8_t kind : kKept) {
        RuleVerdict v = RuleVerdictOf(state, source, kind);
        if (v == RuleVerdict::kDeny)
            return RenameVerdict{v, kind};
        if (v == RuleVerdict::kAudit && audited.verdict == RuleVerdict::kAllow)
            audited = RenameVerdict{v, kind};
    }
    // A refusal wins; among records the source's kinds come first.
    RuleVerdict created = RuleVerdictOf(state, target, kKindCreate);
    if (created == RuleVerdict::kDeny || audited.verdict == RuleVerdict::kAllow)
        return RenameVerdict{created, kKindCreate};
    return audited;
}

}  // namespace kyt::core

namespace kyt::core {

bool ClassExamined(uint8_t majorFunction, uint32_t parameter) {
    switch (majorFunction) {
        case IRP_MJ_READ:
        case IRP_MJ_WRITE:
        case IRP_MJ_SET_SECURITY:
            return true;
        case IRP_MJ_SET_INFORMATION:
            return ClassifySetInformation(parameter) != kKindNone;
        case IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION:
            return parameter != 0;
        case IRP_MJ_CREATE: {
            uint32_t options = parameter & 0x00FFFFFFu;
            if ((options & FILE_DELETE_ON_CLOSE) != 0 || (parameter >> 24) <= FILE_OVERWRITE_IF) {
                return true;
            }
            return ClassifyOtherDisposition(options) != kKindNone;
        }
        default:
            return false;
    }
}

}  // namespace kyt::core
