// Requests to the core, and the launch guard.
#include "driver/host/judge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "driver/host/caller.h"
#include "driver/host/proc_identity.h"

namespace kyt::hostdrv {
namespace {

// The flags are plain bytes rather than std::atomic, so the builtin makes each read an atomic,
// sequentially consistent load.
uint8_t Flag(const uint8_t& flag) {
    return __atomic_load_n(&flag, __ATOMIC_SEQ_CST);
}

// Takes the identity from the context's cache, or from /proc when there is no cache. The name is
// turned into code page 936; if that conversion fails, its bytes are used unchanged.
std::optional<Caller> CallerOf(const FilterContext& c, pid_t tid) {
    std::optional<CallerIdentity> identity =
        c.callers != nullptr ? c.callers->Lookup(tid) : ReadCallerIdentity(tid);
    if (!identity) {
        return std::nullopt;
    }
    Caller caller;
    caller.tgid = identity->tgid;
    std::optional<std::string> name = Utf8To936(identity->shortName);
    const std::string& bytes = name ? *name : identity->shortName;
    // Copies at most one byte less than the field holds, cutting a longer name, because GuardExec
    // measures the field with strlen.
    std::memcpy(caller.shortName, bytes.data(),
                std::min(bytes.size(), sizeof caller.shortName - 1));
    return caller;
}

int Decide(const FilterContext& c, pid_t tid, FilterRequest r, std::string_view fusePath,
           const std::u16string* renameTarget) {
    core::DriverState& state = *c.state;
    // The name-free exits first, with the thread id: it is below 4 only when the group is.
    if (!core::PreOperationWanted(state, r.majorFunction, r.parameter, true,
                                  static_cast<uintptr_t>(tid), false)) {
        return 0;
    }
    std::optional<Caller> caller = CallerOf(c, tid);
    std::optional<std::string> name = DeviceName(*c.drive, fusePath);
    if (!caller || !name || name->size() > 0xFFFE) {
        return 0;  // fail open
    }
    // The scope gets the address of this local; being declared after it, the scope ends first.
    ScopedCaller scope(&*caller);
    core::RequestFacts facts{};
    facts.majorFunction = r.majorFunction;
    facts.parameter = r.parameter;
    // The facts point into the local strings and own nothing, so they must not be used after this
    // call.
    facts.name = name->data();
    facts.nameLength = static_cast<int32_t>(name->size());
    // Presence follows the pointer, not the length: a rename to an empty target is still a rename,
    // with length 0.
    facts.renamePresent = renameTarget != nullptr;
    facts.renameTarget = renameTarget != nullptr ? renameTarget->data() : nullptr;
    facts.renameTargetLength =
        renameTarget != nullptr ? static_cast<int32_t>(renameTarget->size()) : 0;
    facts.fileObjectValid = true;
    // The early test took the thread id; the rules see the id of the whole process.
    facts.processId = static_cast<uintptr_t>(caller->tgid);
    // FUSE hands on no paging I/O; the existence test looks at this drive's lower directory.
    facts.volumeContext = const_cast<AttachedDrive*>(c.drive);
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
    // Held in a local because Decide takes a pointer to it and reads it until PreOperation
    // returns.
    const std::u16string target = RenameTargetOf(*context.drive, to);
    return Decide(context, tid, RenameRequest(), from, &target);
}

int GuardExec(const FilterContext& c, pid_t tid, std::string_view fusePath) {
    core::DriverState& state = *c.state;
    // Cheap exits come first, before the caller and the device name are worked out.
    if (!c.launchGuard->load() || tid < 4 || Flag(state.tablesUpdating) != 0 ||
        Flag(state.settings.protectionEnabled) == 0) {
        return 0;
    }
    std::optional<Caller> caller = CallerOf(c, tid);
    std::optional<std::string> image = DeviceName(*c.drive, fusePath);
    if (!caller || !image || image->size() > 0xFFFE) {
        return 0;
    }
    core::KernelServices& s = *state.services;
    core::Text imageText{image->data(), static_cast<uint16_t>(image->size())};
    bool denied = false;
    // A try, not a wait: if the lock is not free, denied stays false and the launch goes on.
    if (s.TryAcquireShared(core::LockId::kTables)) {
        // The flag is read again under the lock, since a table update may have begun after the
        // first check.
        denied =
            Flag(state.tablesUpdating) == 0 && core::IsDenied(state, imageText, core::kKindExecute);
        s.ReleaseShared(core::LockId::kTables);
    }
    if (!denied) {
        return 0;
    }
    // Reached by refused launches alone, and with the table lock already released.
    ScopedCaller scope(&*caller);
    core::Text creator{caller->shortName, static_cast<uint16_t>(std::strlen(caller->shortName))};
    core::AppendRecord(state, 0, core::kKindExecute, imageText, creator,
                       static_cast<uintptr_t>(caller->tgid));
    return -EACCES;
}

bool NeedsDirectWrites(const FilterContext& c, std::string_view fusePath) {
    core::DriverState& state = *c.state;
    if (Flag(state.settings.protectionEnabled) == 0) {
        return false;
    }
    std::optional<std::string> name = DeviceName(*c.drive, fusePath);
    // The extra 1 is the backslash added below: a name of 65533 bytes becomes 65534 and passes,
    // one of 65534 is answered with true. The limit keeps the length within the uint16_t of
    // core::Text.
    if (!name || name->size() + 1 > 0xFFFE) {
        return true;  // cannot tell: keep the writes where the filter sees them
    }
    name->push_back('\\');  // rules are written for operation paths with their "\"
    core::KernelServices& s = *state.services;
    // Leans the other way from GuardExec: when the tables cannot be read now, the answer is direct
    // writes.
    if (!s.TryAcquireShared(core::LockId::kTables)) {
        return true;
    }
    bool under =
        core::IsUnderAnyRule(state, core::Text{name->data(), static_cast<uint16_t>(name->size())});
    s.ReleaseShared(core::LockId::kTables);
    return under;
}

}  // namespace kyt::hostdrv
