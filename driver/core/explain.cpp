#include "driver/core/explain.h"

#include "driver/core/core.h"
#include "driver/core/rule_build.h"

namespace kyt::core {
namespace {

int32_t MatchingException(const ProtectionRule& rule, Text path, TextCase textCase) {
    for (int32_t j = 0; j < rule.exceptionCount; ++j) {
        int32_t position = 0;
        if (FindTextCased(path, View(rule.exceptionTexts[j]), textCase, &position))
            return j;  // only the first matching text counts
    }
    return -1;
}

}  // namespace

RuleExplanation ExplainRuleDecision(const DriverState& state, Text path, uint8_t kind) {
    RuleExplanation allowed{RuleVerdict::kAllow, -1, -1};
    RuleExplanation audited{RuleVerdict::kAudit, -1, -1};
    if (kind < kKindRead || kind > kKindRename)
        return allowed;
    const RuleTable& table = state.ruleTable;
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& rule = table.rules[i];
        if (!RuleMatches(rule, path))
            continue;
        const int32_t exception = MatchingException(rule, path, state.exceptionCase);
        const bool denied = exception < 0 ? DenyFlag(rule, kind) != 0 : AllowFlag(rule, kind) == 0;
        if (denied && rule.audit == 0)
            return RuleExplanation{RuleVerdict::kDeny, i, exception};
        if (denied && audited.rule < 0)
            audited = RuleExplanation{RuleVerdict::kAudit, i, exception};
        if (!denied && (allowed.rule < 0 || (allowed.exception < 0 && exception >= 0)))
            allowed = RuleExplanation{RuleVerdict::kAllow, i, exception};
    }
    return audited.rule >= 0 ? audited : allowed;
}

}  // namespace kyt::core
