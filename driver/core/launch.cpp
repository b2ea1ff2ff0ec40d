// The launch guard: a new process whose image lies where Execute is forbidden
// is terminated at once and the attempt recorded (where only rules in audit mode
// forbid it, it runs and is recorded). No trusted-program exemption.
#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/internal.h"

namespace kyt::core {

namespace {

constexpr char kImagePathFailed[] =
    "\xBB\xF1\xC8\xA1\xBD\xF8\xB3\xCC\xC2\xB7\xBE\xB6\xCA\xA7\xB0\xDC\r\n";
constexpr size_t kCreatorNameBytes = 64;

RuleVerdict ExecuteVerdict(DriverState& state, Text image) {
    KernelServices& s = *state.services;
    if (!s.TryAcquireShared(LockId::kTables))
        return RuleVerdict::kAllow;  // fail open
    RuleVerdict verdict = LoadFlag(state.tablesUpdating) == 0
                              ? RuleVerdictOf(state, image, kKindExecute)
                              : RuleVerdict::kAllow;
    s.ReleaseShared(LockId::kTables);
    return verdict;
}

void Stop(DriverState& state, uintptr_t processId, Text image, Text creator) {
    KernelServices& s = *state.services;
    ProcessHandle handle = nullptr;
    if (s.OpenProcess(processId, &handle)) {
        s.TerminateProcess(handle, kLaunchExitStatus);
        s.CloseProcess(handle);
    }
    // Recorded whether or not the termination worked.
    AppendRecord(state, kRecordRefused, kKindExecute, image, creator, s.CurrentProcessId());
}

}  // namespace

void OnProcessCreate(DriverState& state, uintptr_t parentId, uintptr_t processId, bool create) {
    if (processId < 4 || LoadFlag(state.tablesUpdating) != 0 ||
        LoadFlag(state.settings.protectionEnabled) == 0 || parentId == 0) {
        return;
    }
    char creator[kCreatorNameBytes];
    if (!GetCurrentProcessName(state, creator, sizeof creator))
        return;
    KernelServices& s = *state.services;
    WideText wide{};
    if (!s.GetProcessImagePath(processId, &wide)) {
        s.DebugPrint(kImagePathFailed);
        return;
    }
    // Two bytes per unit at most in code page 936; a counted text holds 0xFFFE.
    uint32_t capacity = wide.length > 0x7FFF ? 0xFFFEu : wide.length * 2u + 1u;
    char* image = static_cast<char*>(s.Allocate(PoolType::kNonPaged, capacity, kStringPoolTag));
    uint32_t length = 0;
    bool converted = image != nullptr && s.WideToAnsi(wide, image, capacity, &length) &&
                     length <= capacity && length <= 0xFFFE;
    s.ReleaseProcessImagePath(&wide);
    if (converted && create) {
        Text imageText{image, static_cast<uint16_t>(length)};
        Text creatorText{creator, BoundedLength(creator, kCreatorNameBytes)};
        RuleVerdict verdict = ExecuteVerdict(state, imageText);
        if (verdict == RuleVerdict::kDeny) {
            Stop(state, processId, imageText, creatorText);
        } else if (verdict == RuleVerdict::kAudit) {
            // Audit mode: the program runs; the launch is recorded as not refused.
            AppendRecord(state, kRecordNotRefused, kKindExecute, imageText, creatorText,
                         s.CurrentProcessId());
        }
    }
    if (image != nullptr)
        s.Free(image, kStringPoolTag);
}

}  // namespace kyt::core
