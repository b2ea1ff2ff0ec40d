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

namespace {

// What one rule set becomes; built aside, then swapped with the state's.
struct Tables {
    Settings settings;
    RuleTable ruleTable;
    ExceptionMatcher* matcher;
};

// Reads the pending image (kPending held) into fresh tables over rules.
void BuildTables(DriverState& state, ProtectionRule* rules, Tables* out) {
    KernelServices& s = *state.services;
    uint8_t* image = state.pending;
    out->settings.protectionEnabled = image[offsetof(wire::RuleSetImage, protectionEnabled)];
    out->settings.selfGuardEnabled = image[offsetof(wire::RuleSetImage, selfGuardEnabled)];
    out->settings.recordingEnabled = image[offsetof(wire::RuleSetImage, recordingEnabled)];
    out->settings.skipExplorerRecords = image[offsetof(wire::RuleSetImage, skipExplorerRecords)];
    int32_t entries = ReadInt32(image + offsetof(wire::RuleSetImage, ruleCount));
    RuleTable& table = out->ruleTable;
    table.rules = rules;
    table.count = 0;
    uint8_t* entry = image + offsetof(wire::RuleSetImage, rules);
    // The image has 64 slots: a skipped entry never lets the walk run past them.
    for (int32_t i = 0; i < entries && i < wire::kMaxRules && table.count < kRuleTableSize;
         ++i, entry += sizeof(wire::RuleEntry)) {
        if (BuildRule(s, entry, &table.rules[table.count]))
            ++table.count;
    }
    out->matcher = BuildMatcher(s, table, state.exceptionCase);
}

void StoreSettings(Settings& to, const Settings& from) {
    StoreFlag(to.protectionEnabled, from.protectionEnabled);
    StoreFlag(to.selfGuardEnabled, from.selfGuardEnabled);
    StoreFlag(to.recordingEnabled, from.recordingEnabled);
    StoreFlag(to.skipExplorerRecords, from.skipExplorerRecords);
}

// Only pointers move under the exclusive lock; next receives the old tables.
void SwapTables(DriverState& state, Tables* next) {
    KernelServices& s = *state.services;
    s.AcquireExclusive(LockId::kTables);
    StoreFlag(state.tablesUpdating, 1);
    Tables old{state.settings, state.ruleTable, state.matcher};
    StoreSettings(state.settings, next->settings);
    state.ruleTable = next->ruleTable;
    state.matcher = next->matcher;
    StoreFlag(state.tablesUpdating, 0);
    s.ReleaseExclusive(LockId::kTables);
    *next = old;
}

bool HoldsCoreLock(KernelServices& s) {
    return s.HeldByCurrentThread(LockId::kTables) || s.HeldByCurrentThread(LockId::kPending) ||
           s.HeldByCurrentThread(LockId::kQueue);
}

}  // namespace

void ApplyPendingRuleSet(DriverState& state) {
    KernelServices& s = *state.services;
    // A nested call (a page-in inside the core) would wait on its own thread.
    if (HoldsCoreLock(s) || ExchangeFlag(state.applying, 1) != 0)
        return;
    Tables next{};
    bool built = false;
    s.AcquireExclusive(LockId::kPending);
    // Another operation may have applied it, or a faulted copy withdrawn it.
    if (LoadFlag(state.rulesPending) != 0) {
        BuildTables(state, state.spareRules, &next);
        FillZero(state.pending, kPendingBufferBytes);
        state.pendingLength = 0;
        StoreFlag(state.rulesPending, 0);
        built = true;
    }
    s.ReleaseExclusive(LockId::kPending);
    if (built) {
        SwapTables(state, &next);
        // No check can still see the old tables: they were taken out under the lock.
        FreeMatcher(s, next.matcher);
        ReleaseRules(s, next.ruleTable);
        state.spareRules = next.ruleTable.rules;
    }
    StoreFlag(state.applying, 0);
}

}  // namespace kyt::core
