// Which rule and exception decide a path and kind, for tools that explain a verdict.
// Not used on the request path; it walks the table as IsDeniedPlain does.
#pragma once

#include <stdint.h>

#include "driver/core/core.h"
#include "driver/core/state.h"
#include "driver/core/text.h"

namespace kyt::core {

struct RuleExplanation {
    RuleVerdict verdict;
    int32_t rule;       // table index of the deciding rule, -1 for none
    int32_t exception;  // index of its exception text that matched, -1 for none
};

// Denied: the first enforcing rule that denies. Audited (no such rule): the first rule
// in audit mode that would deny. Allowed: the first rule whose exception lifted its
// denial, or else the first rule that matches at all, or none.
RuleExplanation ExplainRuleDecision(const DriverState& state, Text path, uint8_t kind);

}  // namespace kyt::core
