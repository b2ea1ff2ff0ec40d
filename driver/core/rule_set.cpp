// Command 0: a rule set is copied into the pending buffer and rebuilt into the
// tables by the next filtered file operation.
#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/matcher.h"
#include "driver/core/rule_build.h"

namespace kyt::core {

uint32_t StoreRuleSet(DriverState& state, const void* image, int32_t length) {
    if (image == nullptr || length != static_cast<int32_t>(wire::kRuleSetImageBytes))
        return 0;
    KernelServices& s = *state.services;
    s.AcquireExclusive(LockId::kPending);
    // The copy may fault pages in, and the page-in reaches PreOperation on this
    // thread: withdraw the old image first so that nothing applies a torn one.
    StoreFlag(state.rulesPending, 0);
    state.pendingLength = 0;
    FillZero(state.pending, kPendingBufferBytes);
    uint32_t status = s.CopyFromCaller(state.pending, image, wire::kRuleSetImageBytes);
    if (status == 0) {
        state.pendingLength = length;
        StoreFlag(state.rulesPending, 1);
    } else {
        // Never apply a half-copied image; the tables keep what they have.
        FillZero(state.pending, kPendingBufferBytes);
    }
    s.ReleaseExclusive(LockId::kPending);
    return status;
}

static void RebuildTables(DriverState& state) {
    KernelServices& s = *state.services;
    Settings& settings = state.settings;
    StoreFlag(settings.selfGuardEnabled, 0);
    StoreFlag(settings.recordingEnabled, 0);
    StoreFlag(settings.skipExplorerRecords, 0);
    FreeMatcher(s, state.matcher);
    state.matcher = nullptr;
    ReleaseRules(s, state.ruleTable);

    uint8_t* image = state.pending;
    StoreFlag(settings.protectionEnabled, image[offsetof(wire::RuleSetImage, protectionEnabled)]);
    StoreFlag(settings.selfGuardEnabled, image[offsetof(wire::RuleSetImage, selfGuardEnabled)]);
    StoreFlag(settings.recordingEnabled, image[offsetof(wire::RuleSetImage, recordingEnabled)]);
    StoreFlag(settings.skipExplorerRecords,
              image[offsetof(wire::RuleSetImage, skipExplorerRecords)]);

    int32_t entries = ReadInt32(image + offsetof(wire::RuleSetImage, ruleCount));
    RuleTable& table = state.ruleTable;
    uint8_t* entry = image + offsetof(wire::RuleSetImage, rules);
    // The image has 64 slots: a skipped entry never lets the walk run past them.
    for (int32_t i = 0; i < entries && i < wire::kMaxRules && table.count < kRuleTableSize;
         ++i, entry += sizeof(wire::RuleEntry)) {
        if (BuildRule(s, entry, &table.rules[table.count]))
            ++table.count;
    }
    state.matcher = BuildMatcher(s, table);
}

void ApplyPendingRuleSet(DriverState& state) {
    KernelServices& s = *state.services;
    if (s.HeldByCurrentThread(LockId::kTables) || s.HeldByCurrentThread(LockId::kPending) ||
        s.HeldByCurrentThread(LockId::kQueue)) {
        return;
    }
    s.AcquireExclusive(LockId::kTables);
    s.AcquireExclusive(LockId::kPending);
    // Another operation may have applied it, or a faulted copy withdrawn it.
    if (LoadFlag(state.rulesPending) != 0) {
        StoreFlag(state.tablesUpdating, 1);
        RebuildTables(state);
        FillZero(state.pending, kPendingBufferBytes);
        state.pendingLength = 0;
        StoreFlag(state.tablesUpdating, 0);
        StoreFlag(state.rulesPending, 0);
    }
    s.ReleaseExclusive(LockId::kPending);
    s.ReleaseExclusive(LockId::kTables);
}

}  // namespace kyt::core
