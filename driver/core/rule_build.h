// Building rules from rule-set image entries and releasing them.
#pragma once

#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"

namespace kyt::core {

// Fills rule from the RuleEntry at entry (inside the pending buffer, whose
// exception count is clamped in place). False, with nothing left allocated,
// when the entry is refused or memory runs out.
bool BuildRule(KernelServices& services, uint8_t* entry, ProtectionRule* rule);
void ReleaseRule(KernelServices& services, ProtectionRule* rule);
void ReleaseRules(KernelServices& services, RuleTable& table);

// The rule's flag for an OperationKind (1..6); 0 for any other kind.
uint8_t DenyFlag(const ProtectionRule& rule, uint8_t kind);
uint8_t AllowFlag(const ProtectionRule& rule, uint8_t kind);

}  // namespace kyt::core
