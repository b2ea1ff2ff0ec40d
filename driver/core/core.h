// Public interface of the driver's decision core: rule tables and matching,
// classification and decision, the control port, interception records and the
// launch guard. Freestanding: compiled into the kernel driver as it stands.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"
#include "driver/core/text.h"
#include "driver/core/wire.h"

namespace kyt::core {

// ---- Rule tables and path matching ----

bool RuleMatches(const ProtectionRule& rule, Text path);

// What the rules make of one path and kind, weakest first: a rule in audit mode that
// would deny only has the operation recorded, and any other rule that denies wins.
enum class RuleVerdict : uint8_t {
    kAllow = 0,
    kAudit = 1,  // let through, recorded as not refused
    kDeny = 2,
};
inline RuleVerdict Stronger(RuleVerdict a, RuleVerdict b) {
    return a > b ? a : b;
}

RuleVerdict RuleVerdictOf(const DriverState& state, Text path, uint8_t kind);
// The straightforward table scan; same answer as RuleVerdictOf, kept as its oracle.
RuleVerdict RuleVerdictOfPlain(const DriverState& state, Text path, uint8_t kind);
// RuleVerdictOf is kDeny.
bool IsDenied(const DriverState& state, Text path, uint8_t kind);
bool IsDeniedPlain(const DriverState& state, Text path, uint8_t kind);
bool IsUnderAnyRule(const DriverState& state, Text path);
// What the rules covering path make of an operation every rule forbids: kDeny when an
// enforcing rule covers it, kAudit when only rules in audit mode do, kAllow for none.
RuleVerdict CoveringVerdict(const DriverState& state, Text path);
bool IsInGuardedTree(const DriverState& state, Text path);
bool IsRecycleBinPath(Text path);
// result: an owned string the caller created with requested size 1024.
bool MapRenameTarget(const DriverState& state, Text target, CountedString* result);

// Table updates. Payload pointers may point into the sending process: they
// are read with KernelServices::CopyFromCaller and a fault's status is
// returned (0 otherwise, also for ignored input), with no table half replaced.
uint32_t StoreRuleSet(DriverState& state, const void* image, int32_t length);
// Builds the pending set's tables outside the table lock and swaps them in
// under it. Does nothing on a thread that holds any lock of the core, or while
// another thread is applying (checks meanwhile use the tables in force).
void ApplyPendingRuleSet(DriverState& state);
uint32_t SetGuardedPrefix(DriverState& state, const void* bytes, int32_t length);
uint32_t SetDriveMap(DriverState& state, const void* records, int32_t length);

// ---- File operation classification and decision ----

inline constexpr uint8_t IRP_MJ_CREATE = 0;
inline constexpr uint8_t IRP_MJ_READ = 3;
inline constexpr uint8_t IRP_MJ_WRITE = 4;
inline constexpr uint8_t IRP_MJ_SET_INFORMATION = 6;
inline constexpr uint8_t IRP_MJ_SET_SECURITY = 21;
// A section is being made for a file (the Filter Manager's own code); the
// parameter is 1 when its pages may be written back to the file.
inline constexpr uint8_t IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION = 0xFF;

// A hard link is IRP_MJ_SET_INFORMATION with this class (the kernel layer gives
// FileLinkInformationEx the same): name is the existing file, and the link's new
// name comes in the renameTarget fields (FILE_LINK_INFORMATION has the layout of
// FILE_RENAME_INFORMATION). It is judged by ClassifyLink.
inline constexpr uint32_t kFileLinkInformation = 11;

// How faithfully a request's texts name their files (RequestFacts::nameForm and
// targetForm). A character the rules cannot hold stands as "?", which no Windows
// name holds, so the text never names another file; inside a task such a name is
// refused (PreOperation). The kernel layer's names are always exact.
enum NameForm : uint8_t {
    kNameExact = 0,
    // A character has no form in the ANSI code page (the host: invalid UTF-8, an emoji).
    kNameNoAnsiForm = 1,
    // A character Windows forbids in names (the host: "\" or ":" inside a Linux name).
    kNameForbiddenCharacter = 2,
};

// What the core needs of one request; the kernel layer fills it from the
// Filter Manager's callback data, tests and tools from text.
struct RequestFacts {
    uint8_t majorFunction;
    // Create: the options word (disposition in the top 8 bits, options in the
    // low 24). Set-information: the information class. Otherwise unused.
    uint32_t parameter;
    const char* name;    // normalized name in ANSI, without trailing "\"
    int32_t nameLength;  // bytes
    // Rename or link information buffer present (FILE_RENAME_INFORMATION,
    // FILE_LINK_INFORMATION), its FileName units and their count (FileNameLength / 2).
    bool renamePresent;
    const char16_t* renameTarget;
    int32_t renameTargetLength;
    // NameForm of name and of the rename or link target.
    uint8_t nameForm;
    uint8_t targetForm;
    bool fileObjectValid;  // name buffer and device object present and valid
    uintptr_t processId;
    // The volume below this filter that the request is on (Windows: the filter
    // instance; host: the drive), handed to KernelServices::FileExists so the
    // existence test never passes through the filter's own decision.
    void* volumeContext;
    // Paging I/O (IRP_PAGING_IO): may arrive on a thread inside the core's own
    // page faults, so a pending rule set is never applied from it.
    bool pagingIo;
    // The thread is inside a file system's operation (a top-level IRP): no
    // rule set is applied there either.
    bool topLevelIrp;
    // The rename target is the Filter Manager's normalized destination in device
    // form (FltGetDestinationFileNameInformation), not the caller's text: it is
    // taken as it is, without the drive map.
    bool renameTargetNormalized;
    // The short-name field of the process the request came from; null: the
    // services' current process (KernelServices::CurrentProcessNameField).
    const char* processNameField;
};

enum PreOpResult : int32_t {
    kPreOpPass = 0,      // FLT_PREOP_SUCCESS_WITH_CALLBACK
    kPreOpComplete = 4,  // FLT_PREOP_COMPLETE with STATUS_ACCESS_DENIED, information 0
};
inline constexpr int32_t kPostOpFinished = 0;  // FLT_POSTOP_FINISHED_PROCESSING

// The early exits of PreOperation that need no file name (flags, pending rule
// set, protection, file object, process id, operation class). False: pass
// without querying the name. PreOperation repeats them, so calling this first
// is an optimisation only. Call it before taking any lock of the operation.
bool PreOperationWanted(DriverState& state, uint8_t majorFunction, uint32_t parameter,
                        bool fileObjectValid, uintptr_t processId, bool pagingIo,
                        bool topLevelIrp = false);
PreOpResult PreOperation(DriverState& state, const RequestFacts& facts);
int32_t PostOperation(DriverState& state);

// Kind 1..6, or kKindNone when the request is not examined. path is the
// operation path without trailing "\" and volumeContext the request's (both
// used only for the existence test).
uint8_t ClassifyOperation(DriverState& state, uint8_t majorFunction, uint32_t parameter, Text path,
                          void* volumeContext);

struct RenameVerdict {
    RuleVerdict verdict;
    uint8_t kind;  // Delete, Rename, Create or kKindNone; a link also Modify or Read
};
RenameVerdict ClassifyRename(const DriverState& state, Text source, Text target);
// A hard link of source (the existing file) at target (mapped, possibly empty): a
// Create at target, and refused where source's rules forbid Modify, Delete or Read,
// which the second name would escape (refused with that kind, checked in this order).
// The record of a refused link, as of a rename, names the source.
RenameVerdict ClassifyLink(const DriverState& state, Text source, Text target);

// Copies at most 31 bytes of the current process's short name into a
// zero-filled buffer of 32 bytes or more; false when there is none.
bool GetCurrentProcessName(DriverState& state, char* out, size_t capacity);

// ---- Control port ----

uint32_t OnConnect(DriverState& state, void* clientPort);
void OnDisconnect(DriverState& state);
uint32_t OnMessage(DriverState& state, const void* input, uint32_t inputLength, void* output,
                   uint32_t outputLength, uint32_t* returnedLength);

// ---- Interception records ----

// The verdict selector of a record: its word "拦截" or "未拦截".
inline constexpr int32_t kRecordRefused = 0;
inline constexpr int32_t kRecordNotRefused = 1;

void AppendRecord(DriverState& state, int32_t verdict, uint8_t kind, Text path, Text processName,
                  uintptr_t processId);
// Returns 0, or the fault's status when the output buffer could not be written
// (the records then stay queued).
uint32_t DrainRecords(DriverState& state, void* output, uint32_t outputLength,
                      uint32_t* returnedLength);
// "%d:%d:%d" of the local time into out (at least 64 bytes, zero-terminated);
// returns the text length.
uint16_t ClockText(DriverState& state, char* out, size_t capacity);

// ---- Process launch guard ----

inline constexpr int32_t kLaunchExitStatus = 5;
void OnProcessCreate(DriverState& state, uintptr_t parentId, uintptr_t processId, bool create);

}  // namespace kyt::core
