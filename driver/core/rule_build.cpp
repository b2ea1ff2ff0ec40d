#include "driver/core/rule_build.h"

#include <stddef.h>

#include "driver/core/bytes.h"
#include "driver/core/wire.h"

namespace kyt::core {

namespace {

using wire::ExceptionSlot;
using wire::RuleEntry;

// Stores the low byte first whatever the machine's byte order, and needs no alignment of p: 64
// becomes the bytes 64, 0, 0, 0.
void WriteInt32(uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A length field cut to its text field; negative lengths are refused (-1).
int32_t FieldLength(int32_t length, int32_t field) {
    if (length < 0)
        return -1;
    // Zero passes as an empty text. For a field of 16 bytes, 20 gives 16 and 5 gives 5, so a copy
    // of the result never reads past the field.
    return length > field ? field : length;
}

// The cast to uint16_t would drop higher bits, so length must lie in 0..65535; both callers pass
// it through FieldLength first.
bool CopyText(KernelServices& services, CountedString* s, const uint8_t* bytes, int32_t length) {
    if (!CreateOwnedString(services, s, static_cast<uint16_t>(length)))
        return false;
    CopyString(s, Text{reinterpret_cast<const char*>(bytes), static_cast<uint16_t>(length)});
    return true;
}

void TakeFlags(const uint8_t* entry, ProtectionRule* rule) {
    rule->matchMode = entry[offsetof(RuleEntry, matchMode)];
    rule->denyRead = entry[offsetof(RuleEntry, denyRead)];
    rule->denyModify = entry[offsetof(RuleEntry, denyModify)];
    rule->denyDelete = entry[offsetof(RuleEntry, denyDelete)];
    rule->denyExecute = entry[offsetof(RuleEntry, denyExecute)];
    rule->denyCreate = entry[offsetof(RuleEntry, denyCreate)];
    rule->denyRename = entry[offsetof(RuleEntry, denyRename)];
    rule->audit = entry[offsetof(RuleEntry, audit)];
}

void TakeAllowFlags(const uint8_t* entry, ProtectionRule* rule) {
    rule->allowRead = entry[offsetof(RuleEntry, allowRead)];
    rule->allowModify = entry[offsetof(RuleEntry, allowModify)];
    rule->allowDelete = entry[offsetof(RuleEntry, allowDelete)];
    rule->allowExecute = entry[offsetof(RuleEntry, allowExecute)];
    rule->allowCreate = entry[offsetof(RuleEntry, allowCreate)];
    rule->allowRename = entry[offsetof(RuleEntry, allowRename)];
}

// The result sizes the array and bounds the slot walk in TakeExceptions, so an entry's own count
// cannot carry either past kMaxExceptions.
int32_t ClampExceptionCount(uint8_t* entry) {
    uint8_t* field = entry + offsetof(RuleEntry, exceptionCount);
    int32_t n = ReadInt32(field);
    if (n < 0)
        n = 0;
    if (n > wire::kMaxExceptions)
        n = wire::kMaxExceptions;
    WriteInt32(field, n);
    return n;
}

// Stores the slots' texts; a slot with a negative length is skipped.
bool TakeExceptions(KernelServices& services, const uint8_t* entry, int32_t slots,
                    ProtectionRule* rule) {
    size_t bytes = sizeof(CountedString) * static_cast<size_t>(slots);
    void* block = services.Allocate(PoolType::kPaged, bytes, kStringPoolTag);
    if (block == nullptr)
        return false;
    FillZero(block, bytes);
    // Attached to the rule before any text is copied, so that ReleaseRule finds the block when a
    // later copy fails.
    rule->exceptionTexts = static_cast<CountedString*>(block);
    const uint8_t* slot = entry + offsetof(RuleEntry, exceptions);
    for (int32_t j = 0; j < slots; ++j, slot += sizeof(ExceptionSlot)) {
        int32_t n = FieldLength(ReadInt32(slot), wire::kExceptionTextBytes);
        if (n < 0)
            continue;
        // Kept texts are packed without gaps: slot lengths 5, -1, 7 fill elements 0 and 1 from
        // slots 0 and 2, and the count ends at 2.
        CountedString* text = &rule->exceptionTexts[rule->exceptionCount];
        if (!CopyText(services, text, slot + offsetof(ExceptionSlot, text), n))
            return false;
        // Raised only after the copy succeeded, since ReleaseRule relies on the count to visit
        // finished strings only.
        ++rule->exceptionCount;
    }
    return true;
}

}  // namespace

bool BuildRule(KernelServices& services, uint8_t* entry, ProtectionRule* rule) {
    // Overwrites the old contents without freeing them, so the rule passed in must not own strings
    // any more.
    FillZero(rule, sizeof(ProtectionRule));
    int32_t pathLength =
        FieldLength(ReadInt32(entry + offsetof(RuleEntry, pathLength)), wire::kRulePathBytes);
    if (pathLength < 0)
        return false;
    if (!CopyText(services, &rule->path, entry + offsetof(RuleEntry, path), pathLength)) {
        return false;
    }
    TakeFlags(entry, rule);
    int32_t slots = ClampExceptionCount(entry);
    // A rule that forbids Read never carries exceptions.
    if (slots > 0 && rule->denyRead == 0) {
        TakeAllowFlags(entry, rule);
        if (!TakeExceptions(services, entry, slots, rule)) {
            // Frees the path and the texts stored so far; the caller may then build the next entry
            // in the same place.
            ReleaseRule(services, rule);
            return false;
        }
    }
    return true;
}

// The texts go before the array that holds them, and pointer and count are cleared so that a
// second call finds no texts to free.
void ReleaseRule(KernelServices& services, ProtectionRule* rule) {
    if (rule->exceptionTexts != nullptr) {
        for (int32_t j = 0; j < rule->exceptionCount; ++j) {
            ReleaseOwnedString(services, &rule->exceptionTexts[j]);
        }
        services.Free(rule->exceptionTexts, kStringPoolTag);
        rule->exceptionTexts = nullptr;
    }
    rule->exceptionCount = 0;
    ReleaseOwnedString(services, &rule->path);
}

// Empties the table but keeps the rules array itself: ApplyPendingRuleSet reuses it as the spare
// array, and ReleaseAllTables frees it separately.
void ReleaseRules(KernelServices& services, RuleTable& table) {
    if (table.rules == nullptr)
        return;
    for (int32_t i = 0; i < table.count; ++i)
        ReleaseRule(services, &table.rules[i]);
    table.count = 0;
}

uint8_t DenyFlag(const ProtectionRule& rule, uint8_t kind) {
    switch (kind) {
        case kKindRead:
            return rule.denyRead;
        case kKindCreate:
            return rule.denyCreate;
        case kKindModify:
            return rule.denyModify;
        case kKindExecute:
            return rule.denyExecute;
        case kKindDelete:
            return rule.denyDelete;
        case kKindRename:
            return rule.denyRename;
        default:
            return 0;
    }
}

// A 0 means either a clear flag or an unknown kind. IsDeniedPlain rejects unknown kinds
// beforehand, because it turns a 0 from here into a denial once an exception text is found.
uint8_t AllowFlag(const ProtectionRule& rule, uint8_t kind) {
    switch (kind) {
        case kKindRead:
            return rule.allowRead;
        case kKindCreate:
            return rule.allowCreate;
        case kKindModify:
            return rule.allowModify;
        case kKindExecute:
            return rule.allowExecute;
        case kKindDelete:
            return rule.allowDelete;
        case kKindRename:
            return rule.allowRename;
        default:
            return 0;
    }
}

}  // namespace kyt::core
