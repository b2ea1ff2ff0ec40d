// Precomputed form of the rule table for IsDenied: ASCII-folded rule paths, the
// rules by a key word every path they match holds, and one search structure over
// every exception text that tells, for every rule at once, whether any of its
// texts occurs in a path — an automaton when it fits the memory budget, else a
// compact trie (text_automaton.h, text_trie.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/core.h"
#include "driver/core/services.h"
#include "driver/core/state.h"

namespace kyt::core {

// The most memory a matcher holds at once, while built and after. The rule
// paths stay in nonpaged pool (the launch guard and every check read them
// first, also for paging I/O); the texts' structure is paged, read only when
// a rule with texts matches, at PASSIVE or APC level.
inline constexpr size_t kMatcherBudgetBytes = size_t{2} << 20;

// Builds from the current rule table, its exception texts meeting paths in
// exceptionCase (the state's); null when memory runs out (IsDenied then scans
// plainly, with the same answers). A smaller budget only makes the trie serve
// sooner (tests).
ExceptionMatcher* BuildMatcher(KernelServices& services, const RuleTable& table,
                               TextCase exceptionCase, size_t budget = kMatcherBudgetBytes);
void FreeMatcher(KernelServices& services, ExceptionMatcher* matcher);

RuleVerdict MatcherVerdict(const ExceptionMatcher& matcher, Text path, uint8_t kind);

// Rules (bit i = rule i) with an exception text occurring in path.
uint64_t MatcherExceptionHits(const ExceptionMatcher& matcher, Text path);

// Which form the texts took (tests and benchmarks).
bool MatcherUsesAutomaton(const ExceptionMatcher& matcher);

}  // namespace kyt::core
