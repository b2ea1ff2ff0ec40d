// Requests to the core, and the launch guard.
#include "driver/host/judge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "driver/host/caller.h"
#include "driver/host/lower_names.h"
#include "driver/host/proc_identity.h"

namespace kyt::hostdrv {
namespace {

// The flags are plain bytes rather than std::atomic, so the builtin makes each read an atomic,
// sequentially consistent load.
uint8_t Flag(const uint8_t& flag) {
    return __atomic_load_n(&flag, __ATOMIC_SEQ_CST);
}

std::optional<Caller> CallerOf(const FilterContext& c, pid_t tid) {
    std::optional<CallerIdentity> identity =
        c.callers != nullptr ? c.callers->Lookup(tid) : ReadCallerIdentity(tid);
    if (!identity) {
        return std::nullopt;
    }
    Caller caller;
    caller.tgid = identity->tgid;
    caller.tid = tid;
    const std::string name = ShortNameOf(identity->shortName);
    std::memcpy(caller.shortName, name.data(), std::min(name.size(), sizeof caller.shortName - 1));
    return caller;
}

int Decide(const FilterContext& c, pid_t tid, FilterRequest r, std::string_view fusePath,
           const WindowsTarget* renameTarget) {
    core::DriverState& state = *c.state;
    // The name-free exits first, with the thread id: it is below 4 only when the group is.
    if (!core::PreOperationWanted(state, r.majorFunction, r.parameter, true,
                                  static_cast<uintptr_t>(tid), false)) {
        return 0;
    }
    std::optional<Caller> caller = CallerOf(c, tid);
    const WindowsText name = DeviceName(*c.drive, fusePath);
    if (!caller || name.ansi.size() > 0xFFFE) {
        return 0;  // fail open
    }
    ScopedCaller scope(&*caller);
    core::RequestFacts facts{};
    facts.majorFunction = r.majorFunction;
    facts.parameter = r.parameter;
    facts.name = name.ansi.data();
    facts.nameLength = static_cast<int32_t>(name.ansi.size());
    facts.nameForm = name.form;
    facts.renamePresent = renameTarget != nullptr;
    if (renameTarget != nullptr) {
        facts.renameTarget = renameTarget->units.data();
        facts.renameTargetLength = static_cast<int32_t>(renameTarget->units.size());
        facts.targetForm = renameTarget->form;
    }
    facts.fileObjectValid = true;
    facts.processId = static_cast<uintptr_t>(caller->tgid);
    // FUSE hands on no paging I/O. The existence test looks at the request's own name in
    // this drive's lower directory.
    RequestPlace place{c.drive, fusePath};
    facts.volumeContext = &place;
    facts.pagingIo = false;
    return core::PreOperation(state, facts) == core::kPreOpComplete ? -EACCES : 0;
}

}  // namespace

int Judge(const FilterContext& context, pid_t tid, FilterRequest request,
          std::string_view fusePath) {
    return Decide(context, tid, request, fusePath, nullptr);
}

int JudgeRename(const FilterContext& context, pid_t tid, std::string_view from,
                std::string_view to) {
    const WindowsTarget target = RenameTargetOf(*context.drive, to);
    return Decide(context, tid, RenameRequest(), from, &target);
}

int JudgeLink(const FilterContext& context, pid_t tid, std::string_view from, std::string_view to) {
    const WindowsTarget target = RenameTargetOf(*context.drive, to);
    return Decide(context, tid, LinkRequest(), from, &target);
}

int GuardExec(const FilterContext& c, pid_t tid, std::string_view fusePath) {
    core::DriverState& state = *c.state;
    if (!c.launchGuard->load() || tid < 4 || Flag(state.tablesUpdating) != 0 ||
        Flag(state.settings.protectionEnabled) == 0) {
        return 0;
    }
    std::optional<Caller> caller = CallerOf(c, tid);
    const WindowsText image = DeviceName(*c.drive, fusePath);
    if (!caller || image.ansi.size() > 0xFFFE) {
        return 0;
    }
    core::KernelServices& s = *state.services;
    core::Text imageText{image.ansi.data(), static_cast<uint16_t>(image.ansi.size())};
    core::RuleVerdict verdict = core::RuleVerdict::kAllow;
    if (s.TryAcquireShared(core::LockId::kTables)) {
        if (Flag(state.tablesUpdating) == 0) {
            verdict = core::RuleVerdictOf(state, imageText, core::kKindExecute);
            // The rules cannot be applied to a name they cannot hold.
            if (image.form == core::kNameNoAnsiForm) {
                verdict = core::Stronger(verdict, core::CoveringVerdict(state, imageText));
            }
        }
        s.ReleaseShared(core::LockId::kTables);
    }
    if (verdict == core::RuleVerdict::kAllow) {
        return 0;
    }
    // Refused, or in audit mode let through: recorded either way.
    const bool refused = verdict == core::RuleVerdict::kDeny;
    ScopedCaller scope(&*caller);
    core::Text creator{caller->shortName, static_cast<uint16_t>(std::strlen(caller->shortName))};
    core::AppendRecord(state, refused ? core::kRecordRefused : core::kRecordNotRefused,
                       core::kKindExecute, imageText, creator,
                       static_cast<uintptr_t>(caller->tgid));
    return refused ? -EACCES : 0;
}

bool NeedsDirectWrites(const FilterContext& c, std::string_view fusePath) {
    core::DriverState& state = *c.state;
    if (Flag(state.settings.protectionEnabled) == 0) {
        return false;
    }
    WindowsText name = DeviceName(*c.drive, fusePath);
    if (name.ansi.size() + 1 > 0xFFFE) {
        return true;  // cannot tell: keep the writes where the filter sees them
    }
    name.ansi.push_back('\\');  // rules are written for operation paths with their "\"
    core::KernelServices& s = *state.services;
    if (!s.TryAcquireShared(core::LockId::kTables)) {
        return true;
    }
    bool under = core::IsUnderAnyRule(
        state, core::Text{name.ansi.data(), static_cast<uint16_t>(name.ansi.size())});
    s.ReleaseShared(core::LockId::kTables);
    return under;
}

}  // namespace kyt::hostdrv
