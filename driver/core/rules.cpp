// Rule queries. Callers hold the table lock shared (or own the state alone).
#include "driver/core/core.h"
#include "driver/core/matcher.h"
#include "driver/core/rule_build.h"

namespace kyt::core {

namespace {

constexpr char kRecycler[] = "\\recycler\\";
constexpr char kRecycleBin[] = "\\$recycle.bin\\";

Text Literal(const char* s, uint16_t n) {
    return Text{s, n};
}

// A needle at offset 0 does not count: \recycler\a gives false, \x\recycler\a gives true.
bool FoundAfterStart(Text path, Text needle) {
    int32_t position = 0;
    return FindText(path, needle, &position) && position > 0;
}

}  // namespace

bool RuleMatches(const ProtectionRule& rule, Text path) {
    Text rulePath = View(rule.path);
    if (rule.matchMode == 0)
        return StartsWith(path, rulePath);
    if (EqualText(path, rulePath))
        return true;
    // The length test must come first: it guarantees that the byte at rulePath.length lies inside
    // path.
    if (path.length != rulePath.length + 1 || path.bytes[rulePath.length] != '\\')
        return false;
    return EqualText(Text{path.bytes, rulePath.length}, rulePath);
}

RuleVerdict RuleVerdictOfPlain(const DriverState& state, Text path, uint8_t kind) {
    RuleVerdict verdict = RuleVerdict::kAllow;
    if (kind < kKindRead || kind > kKindRename)
        return verdict;
    const RuleTable& table = state.ruleTable;
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& rule = table.rules[i];
        if (!RuleMatches(rule, path))
            continue;
        uint8_t denied = DenyFlag(rule, kind);
        for (int32_t j = 0; j < rule.exceptionCount; ++j) {
            int32_t position = 0;
            if (FindTextCased(path, View(rule.exceptionTexts[j]), state.exceptionCase, &position)) {
                denied = AllowFlag(rule, kind) == 0 ? 1 : 0;
                break;  // only the first matching text counts
            }
        }
        if (denied == 0)
            continue;
        if (rule.audit == 0)
            return RuleVerdict::kDeny;
        verdict = RuleVerdict::kAudit;
    }
    return verdict;
}

RuleVerdict RuleVerdictOf(const DriverState& state, Text path, uint8_t kind) {
    if (state.ruleTable.count == 0)
        return RuleVerdict::kAllow;
    if (state.matcher == nullptr)
        return RuleVerdictOfPlain(state, path, kind);
    return MatcherVerdict(*state.matcher, path, kind);
}

bool IsDenied(const DriverState& state, Text path, uint8_t kind) {
    return RuleVerdictOf(state, path, kind) == RuleVerdict::kDeny;
}

bool IsDeniedPlain(const DriverState& state, Text path, uint8_t kind) {
    return RuleVerdictOfPlain(state, path, kind) == RuleVerdict::kDeny;
}

// Looks at rule paths alone; deny flags and exception texts play no part.
bool IsUnderAnyRule(const DriverState& state, Text path) {
    if (path.length == 0)
        return false;
    for (int32_t i = 0; i < state.ruleTable.count; ++i) {
        if (RuleMatches(state.ruleTable.rules[i], path))
            return true;
    }
    return false;
}

RuleVerdict CoveringVerdict(const DriverState& state, Text path) {
    RuleVerdict verdict = RuleVerdict::kAllow;
    if (path.length == 0)
        return verdict;
    for (int32_t i = 0; i < state.ruleTable.count; ++i) {
        const ProtectionRule& rule = state.ruleTable.rules[i];
        if (!RuleMatches(rule, path))
            continue;
        if (rule.audit == 0)
            return RuleVerdict::kDeny;
        verdict = RuleVerdict::kAudit;
    }
    return verdict;
}

bool IsInGuardedTree(const DriverState& state, Text path) {
    if (path.bytes == nullptr || path.length == 0)
        return false;
    Text prefix = View(state.guardedPrefix);
    return EqualText(path, prefix) || StartsWith(path, prefix);
}

bool IsRecycleBinPath(Text path) {
    // sizeof counts the closing zero, so the first literal has size 11 and length 10.
    return FoundAfterStart(path, Literal(kRecycler, sizeof(kRecycler) - 1)) ||
           FoundAfterStart(path, Literal(kRecycleBin, sizeof(kRecycleBin) - 1));
}

// The result points into the map itself and is good only while the map stays unchanged.
static const DriveMapEntry* FindDrive(const DriveMap& map, Text drive) {
    for (int32_t i = 0; i < map.count; ++i) {
        if (EqualText(View(map.entries[i].driveName), drive))
            return &map.entries[i];
    }
    return nullptr;
}

bool MapRenameTarget(const DriverState& state, Text target, CountedString* result) {
    result->length = 0;
    const Text separator{"\\", 1};
    KernelServices& services = *state.services;
    PieceList pieces{};
    if (!SplitPath(services, target, separator, &pieces))
        return false;
    const DriveMapEntry* drive =
        pieces.count >= 2 ? FindDrive(state.driveMap, View(pieces.pieces[1])) : nullptr;
    if (drive != nullptr) {
        CopyString(result, View(drive->devicePath));
        AppendString(result, separator);
        for (int32_t i = 2; i < pieces.count; ++i) {
            // A piece that does not fit is left out; its separator is still tried.
            AppendString(result, View(pieces.pieces[i]));
            AppendString(result, separator);
        }
    }
    // Needed whether or not a drive was found. The drive pointer refers to the map, not to the
    // pieces, so it can still be tested afterwards.
    ReleasePieces(services, &pieces);
    return drive != nullptr;
}

}  // namespace kyt::core
