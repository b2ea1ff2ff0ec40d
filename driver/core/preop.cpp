// The pre-operation callback: early exits, the operation path, and the checks
// (marker file, trusted programs, self-guard, rules), the trusted programs' only
// where it changes the answer.
#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/internal.h"
#include "driver/core/needle.h"

namespace kyt::core {

namespace {

constexpr size_t kPathBufferBytes = 1024;  // path, the appended "\" and a zero
constexpr size_t kNameBufferBytes = 32;
constexpr int32_t kMaxRenameUnits = 1023;  // the 2048-byte target buffer less its zero
constexpr uint16_t kMappedTargetSize = 1024;
constexpr auto kMarkerFile = MakeNeedle<24>("kytTamperProofDriver.txt");
constexpr char kTrustedConsole[] = "KytGuard.exe";
constexpr char kTrustedService[] = "KytGdSvc.exe";
constexpr uint16_t kTrustedNameLength = 12;

struct Outcome {
    bool deny;
    bool record;
    int32_t recordVerdict;  // kRecordRefused or kRecordNotRefused
    uint8_t kind;
    char processName[kNameBufferBytes];
};

Text NameText(const char* name) {
    return Text{name, BoundedLength(name, kNameBufferBytes)};
}

// The trusted name the short name begins with, or null.
const char* TrustedName(Text name) {
    if (name.length < kTrustedNameLength)
        return nullptr;
    Text head{name.bytes, kTrustedNameLength};
    if (EqualText(head, Text{kTrustedConsole, kTrustedNameLength}))
        return kTrustedConsole;
    if (EqualText(head, Text{kTrustedService, kTrustedNameLength}))
        return kTrustedService;
    return nullptr;
}

// Trusted: a trusted name, run from the guarded prefix (prefix + name exactly), with
// administrator rights (an ordinary account can run the installed programs too).
bool IsTrustedProcess(DriverState& state, Text name, uintptr_t processId) {
    const char* trusted = TrustedName(name);
    const CountedString& prefix = state.guardedPrefix;
    if (trusted == nullptr || prefix.length == 0)
        return false;
    KernelServices& s = *state.services;
    uint32_t expected = static_cast<uint32_t>(prefix.length) + kTrustedNameLength;
    void* block = s.Allocate(PoolType::kNonPaged, expected, kStringPoolTag);
    if (block == nullptr)
        return false;
    char* image = static_cast<char*>(block);
    uint32_t length = 0;
    bool trustedNow = ImagePathAnsi(s, processId, image, expected, &length) && length == expected &&
                      EqualText(Text{image, prefix.length}, View(prefix)) &&
                      EqualText(Text{image + prefix.length, kTrustedNameLength},
                                Text{trusted, kTrustedNameLength});
    s.Free(block, kStringPoolTag);
    return trustedNow && s.ProcessIsAdministrator(processId);
}

// A destination the Filter Manager normalized, with the trailing "\" of
// operation paths; one that does not fit stays empty (outside every rule).
void TakeNormalizedTarget(Text target, CountedString* mapped) {
    if (target.length + 1u > kMappedTargetSize)
        return;
    CopyBytes(mapped->buffer, target.bytes, target.length);
    mapped->buffer[target.length] = '\\';
    mapped->length = static_cast<uint16_t>(target.length + 1);
}

// Converts and maps the rename target; mapped stays empty when any step fails.
void MapTarget(DriverState& state, const RequestFacts& f, CountedString* mapped) {
    KernelServices& s = *state.services;
    if (!CreateOwnedString(s, mapped, kMappedTargetSize))
        return;
    int32_t units =
        f.renameTarget == nullptr || f.renameTargetLength < 0 ? 0 : f.renameTargetLength;
    if (units > kMaxRenameUnits)
        units = kMaxRenameUnits;
    int32_t n = 0;  // the target is taken as a zero-terminated string
    while (n < units && f.renameTarget[n] != 0)
        ++n;
    uint32_t capacity = static_cast<uint32_t>(n) * 2u + 1u;
    void* block = s.Allocate(PoolType::kNonPaged, capacity, kStringPoolTag);
    if (block == nullptr)
        return;
    char* ansi = static_cast<char*>(block);
    uint32_t written = 0;
    if (s.WideToAnsi(WideText{f.renameTarget, static_cast<uint32_t>(n)}, ansi, capacity,
                     &written) &&
        written <= capacity) {
        Text target{ansi, static_cast<uint16_t>(written)};
        if (f.renameTargetNormalized)
            TakeNormalizedTarget(target, mapped);
        else
            MapRenameTarget(state, target, mapped);
    }
    s.Free(block, kStringPoolTag);
}

// The short-name field of the process the request came from, else the current
// process's; null when there is none.
const char* RequestProcessNameField(DriverState& state, const RequestFacts& f) {
    return f.processNameField != nullptr ? f.processNameField
                                         : state.services->CurrentProcessNameField();
}

// At most 31 bytes of the name, up to its zero, in a zero-filled buffer.
void CopyProcessName(const char* field, char* out) {
    FillZero(out, kNameBufferBytes);
    CopyBytes(out, field, BoundedLength(field, kNameBufferBytes - 1));
}

bool SelfGuardDenies(const DriverState& state, Text path, bool targetKnown, Text target,
                     uint8_t kind) {
    if (LoadFlag(state.settings.selfGuardEnabled) == 0)
        return false;
    if (kind != kKindDelete && kind != kKindRename)
        return false;
    return IsInGuardedTree(state, path) || (targetKnown && IsInGuardedTree(state, target));
}

// The rules' answer: refused and recorded as such, or (audit) let through and
// recorded as not refused.
void Settle(RuleVerdict verdict, uint8_t kind, Outcome* out) {
    out->deny = verdict == RuleVerdict::kDeny;
    out->record = verdict != RuleVerdict::kAllow;
    out->recordVerdict = out->deny ? kRecordRefused : kRecordNotRefused;
    out->kind = kind;
}

// The rules cannot be applied to a name they cannot hold: inside a task, any request
// on a name without an ANSI form, and a new name (a create, a rename's or link's
// target) with a character Windows forbids, is refused (by an enforcing task; one in
// audit mode records it).
RuleVerdict NameVerdict(const DriverState& state, const RequestFacts& f, Text path, uint8_t kind,
                        bool targetKnown, Text target) {
    bool created = f.majorFunction == IRP_MJ_CREATE && kind == kKindCreate;
    bool name = f.nameForm == kNameNoAnsiForm || (created && f.nameForm != kNameExact);
    RuleVerdict verdict = name ? CoveringVerdict(state, path) : RuleVerdict::kAllow;
    if (targetKnown && f.targetForm != kNameExact)
        verdict = Stronger(verdict, CoveringVerdict(state, target));
    return verdict;
}

void Judge(const DriverState& state, const RequestFacts& f, Text path, uint8_t kind, bool link,
           bool targetKnown, Text target, Outcome* out) {
    RenameVerdict v{RuleVerdict::kAllow, kind};
    if (link) {
        v = ClassifyLink(state, path, target);
    } else if (targetKnown) {
        v = ClassifyRename(state, path, target);
    } else {
        v.verdict = RuleVerdictOf(state, path, kind);
    }
    // Exact names, all the kernel layer gives, cannot raise the verdict.
    bool exact = f.nameForm == kNameExact && f.targetForm == kNameExact;
    if (v.verdict != RuleVerdict::kDeny && !exact) {
        RuleVerdict name = NameVerdict(state, f, path, kind, targetKnown, target);
        if (name > v.verdict) {
            v.verdict = name;
            v.kind = v.kind != kKindNone ? v.kind : kind;
        }
    }
    Settle(v.verdict, v.kind, out);
}

// The marker file, then what the self-guard and the rules make of the request. A
// trusted program passes whatever they say, so its test (which queries the
// process's image) runs only when their answer is not a plain pass.
void Judged(DriverState& state, const RequestFacts& f, Text path, uint8_t kind, bool link,
            bool targetKnown, Text target, const char* nameField, Outcome* out) {
    if (Contains(kMarkerFile, path)) {
        out->deny = true;
        return;
    }
    if (SelfGuardDenies(state, path, targetKnown, target, kind)) {
        out->deny = true;
    } else {
        Judge(state, f, path, kind, link, targetKnown, target, out);
    }
    if (!out->deny && !out->record)
        return;
    CopyProcessName(nameField, out->processName);
    if (IsTrustedProcess(state, NameText(out->processName), f.processId))
        *out = Outcome{};
}

// Steps from the rename target on; the caller holds the table lock shared. Without
// a process name the request passes.
void Decide(DriverState& state, const RequestFacts& f, Text path, uint8_t kind, Outcome* out) {
    bool link = f.majorFunction == IRP_MJ_SET_INFORMATION && f.parameter == kFileLinkInformation;
    bool targetKnown = (kind == kKindRename || link) && f.renamePresent;
    CountedString mapped{};
    if (targetKnown)
        MapTarget(state, f, &mapped);
    const char* nameField = RequestProcessNameField(state, f);
    if (nameField != nullptr)
        Judged(state, f, path, kind, link, targetKnown, View(mapped), nameField, out);
    if (targetKnown)
        ReleaseOwnedString(*state.services, &mapped);
}

// The operation path with its trailing "\"; names too long for the stack
// buffer are judged on a pool copy rather than cut.
char* BuildPath(KernelServices& s, const RequestFacts& f, char* stackBuffer, uint16_t* length) {
    size_t n = static_cast<size_t>(f.nameLength);
    char* buffer = stackBuffer;
    if (n + 2 > kPathBufferBytes) {
        buffer = static_cast<char*>(s.Allocate(PoolType::kNonPaged, n + 2, kStringPoolTag));
        if (buffer == nullptr)
            return nullptr;
    }
    CopyBytes(buffer, f.name, n);
    buffer[n] = '\\';
    buffer[n + 1] = 0;
    *length = static_cast<uint16_t>(n + 1);
    return buffer;
}

}  // namespace

bool PreOperationWanted(DriverState& state, uint8_t majorFunction, uint32_t parameter,
                        bool fileObjectValid, uintptr_t processId, bool pagingIo,
                        bool topLevelIrp) {
    if (LoadFlag(state.tablesUpdating) != 0)
        return false;
    // A rebuild allocates and works at length: never inside a page fault or a file
    // system's own operation, which may hold what the allocations need.
    if (LoadFlag(state.rulesPending) != 0 && !pagingIo && !topLevelIrp)
        ApplyPendingRuleSet(state);
    if (LoadFlag(state.settings.protectionEnabled) == 0)
        return false;
    if (!fileObjectValid || processId < 4)
        return false;
    return ClassExamined(majorFunction, parameter);
}

PreOpResult PreOperation(DriverState& state, const RequestFacts& f) {
    if (!PreOperationWanted(state, f.majorFunction, f.parameter, f.fileObjectValid, f.processId,
                            f.pagingIo, f.topLevelIrp)) {
        return kPreOpPass;
    }
    // A counted name holds at most 0xFFFE bytes, so the path with "\" fits 16 bits.
    if (f.name == nullptr || f.nameLength <= 0 || f.nameLength > 0xFFFE)
        return kPreOpPass;
    Text name{f.name, static_cast<uint16_t>(f.nameLength)};
    uint8_t kind = ClassifyOperation(state, f.majorFunction, f.parameter, name, f.volumeContext);
    if (kind == kKindNone)
        return kPreOpPass;
    KernelServices& s = *state.services;
    char stackBuffer[kPathBufferBytes];  // BuildPath writes the path, "\" and the zero
    uint16_t length = 0;
    char* buffer = BuildPath(s, f, stackBuffer, &length);
    if (buffer == nullptr)
        return kPreOpPass;
    Text path{buffer, length};
    Outcome outcome{};
    if (s.TryAcquireShared(LockId::kTables)) {
        if (LoadFlag(state.tablesUpdating) == 0)
            Decide(state, f, path, kind, &outcome);
        s.ReleaseShared(LockId::kTables);
    }
    // Recording never changes the answer; it runs outside the table lock.
    if (outcome.record) {
        AppendRecord(state, outcome.recordVerdict, outcome.kind, path,
                     NameText(outcome.processName), f.processId);
    }
    if (buffer != stackBuffer)
        s.Free(buffer, kStringPoolTag);
    return outcome.deny ? kPreOpComplete : kPreOpPass;
}

int32_t PostOperation(DriverState&) {
    return kPostOpFinished;
}

bool GetCurrentProcessName(DriverState& state, char* out, size_t capacity) {
    if (out == nullptr || capacity < kNameBufferBytes)
        return false;
    FillZero(out, capacity);
    const char* field = state.services->CurrentProcessNameField();
    if (field == nullptr)
        return false;
    uint16_t n = BoundedLength(field, kNameBufferBytes - 1);
    CopyBytes(out, field, n);
    return true;
}

}  // namespace kyt::core
