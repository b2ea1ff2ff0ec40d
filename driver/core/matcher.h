// Precomputed form of the rule table for IsDenied: ASCII-folded rule paths and
// one Aho–Corasick automaton over every exception text, whose states carry the
// set of rules (a 64-bit mask) with a text ending there. One pass over a path
// then tells, for every rule at once, whether any of its exception texts occurs.
#pragma once

#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"

namespace kyt::core {

// Builds from the current rule table; null when memory runs out (IsDenied then
// scans plainly, with the same answers).
ExceptionMatcher* BuildMatcher(KernelServices& services, const RuleTable& table);
void FreeMatcher(KernelServices& services, ExceptionMatcher* matcher);

bool MatcherIsDenied(const ExceptionMatcher& matcher, Text path, uint8_t kind);

// Rules (bit i = rule i) with an exception text occurring in path.
uint64_t MatcherExceptionHits(const ExceptionMatcher& matcher, Text path);

}  // namespace kyt::core
