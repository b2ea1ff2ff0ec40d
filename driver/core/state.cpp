#include "driver/core/state.h"

#include "driver/core/bytes.h"
#include "driver/core/matcher.h"
#include "driver/core/rule_build.h"

namespace kyt::core {

static void* AllocateZeroed(KernelServices& services, PoolType type, size_t bytes) {
    void* block = services.Allocate(type, bytes, kStringPoolTag);
    if (block != nullptr)
        FillZero(block, bytes);
    return block;
}

static void FreeBlock(KernelServices& services, void* block) {
    if (block != nullptr)
        services.Free(block, kStringPoolTag);
}

bool InitDriverState(DriverState* state, KernelServices* services, CoreOptions options) {
    FillZero(state, sizeof(DriverState));
    state->services = services;
    state->exceptionCase = options.exceptionCase;
    KernelServices& s = *services;
    state->ruleTable.rules = static_cast<ProtectionRule*>(
        AllocateZeroed(s, PoolType::kPaged, sizeof(ProtectionRule) * kRuleTableSize));
    state->driveMap.entries = static_cast<DriveMapEntry*>(
        AllocateZeroed(s, PoolType::kPaged, sizeof(DriveMapEntry) * kDriveMapSize));
    state->spareRules = static_cast<ProtectionRule*>(
        AllocateZeroed(s, PoolType::kPaged, sizeof(ProtectionRule) * kRuleTableSize));
    state->pending =
        static_cast<uint8_t*>(AllocateZeroed(s, PoolType::kPaged, kPendingBufferBytes));
    state->queue.buffer =
        static_cast<char*>(AllocateZeroed(s, PoolType::kPaged, kQueueBufferBytes));
    state->queue.lastRecord = static_cast<char*>(AllocateZeroed(s, PoolType::kPaged, kRecordBytes));
    if (state->ruleTable.rules == nullptr || state->spareRules == nullptr ||
        state->driveMap.entries == nullptr || state->pending == nullptr ||
        state->queue.buffer == nullptr || state->queue.lastRecord == nullptr) {
        ReleaseAllTables(*state);
        return false;
    }
    return true;
}

static void ReleaseDriveMap(KernelServices& services, DriveMap& map) {
    if (map.entries == nullptr)
        return;
    // Walks all 16 entries and not just map.count, so strings held beyond the count are released
    // too; entries never filled are still zero from AllocateZeroed.
    for (int32_t i = 0; i < kDriveMapSize; ++i) {
        ReleaseOwnedString(services, &map.entries[i].driveName);
        ReleaseOwnedString(services, &map.entries[i].devicePath);
    }
    map.count = 0;
}

void ReleaseAllTables(DriverState& state) {
    if (state.services == nullptr)
        return;
    KernelServices& s = *state.services;
    // Strings first, array second: ReleaseRules reads the rules to find what they own.
    ReleaseRules(s, state.ruleTable);
    FreeBlock(s, state.ruleTable.rules);
    state.ruleTable.rules = nullptr;
    // Freed as a plain block, since ApplyPendingRuleSet releases the old rules' strings before it
    // keeps their array as the spare.
    FreeBlock(s, state.spareRules);
    state.spareRules = nullptr;
    ReleaseOwnedString(s, &state.guardedPrefix);
    ReleaseDriveMap(s, state.driveMap);
    FreeBlock(s, state.driveMap.entries);
    state.driveMap.entries = nullptr;
    FreeBlock(s, state.queue.buffer);
    FreeBlock(s, state.queue.lastRecord);
    FreeBlock(s, state.pending);
    state.queue.buffer = nullptr;
    state.queue.lastRecord = nullptr;
    state.pending = nullptr;
    FreeMatcher(s, state.matcher);
    state.matcher = nullptr;
}

void GetCoreStatus(DriverState& state, CoreStatus* status) {
    FillZero(status, sizeof(CoreStatus));
    KernelServices& s = *state.services;
    // The exclusive side waits until running checks have let go, and shared attempts fail while it
    // is held, so the section is kept to plain copies.
    s.AcquireExclusive(LockId::kTables);
    status->protectionEnabled = LoadFlag(state.settings.protectionEnabled);
    status->selfGuardEnabled = LoadFlag(state.settings.selfGuardEnabled);
    status->recordingEnabled = LoadFlag(state.settings.recordingEnabled);
    status->skipExplorerRecords = LoadFlag(state.settings.skipExplorerRecords);
    status->ruleCount = state.ruleTable.count;
    status->driveMapCount = state.driveMap.count;
    // At most 1024 of the 1025 bytes are filled, so the zero from FillZero remains as terminator:
    // a prefix of 1500 bytes is cut to 1024, one of 30 is kept whole.
    uint16_t n = state.guardedPrefix.length < 1024 ? state.guardedPrefix.length : 1024;
    CopyBytes(status->prefix, state.guardedPrefix.buffer, n);
    status->prefixLength = n;
    s.ReleaseExclusive(LockId::kTables);
    // Read one by one after the lock is released, so these three values may belong to a slightly
    // later moment than the fields above and need not agree with each other.
    status->rulesPending = LoadFlag(state.rulesPending);
    status->queuedRecords = LoadCount(state.queue.count);
    status->queuedBytes = LoadCount(state.queue.total);
}

}  // namespace kyt::core
