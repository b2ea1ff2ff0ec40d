// Every exception text of a rule table in folded byte order, and what that
// order tells before anything is built: how many states a trie of the texts
// has and how many distinct texts there are.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"

namespace kyt::core {

struct TextRef {
    uint8_t rule;   // index in the table
    uint8_t index;  // index in the rule's exception texts
};

struct TextOrder {
    TextRef* refs;  // every text, sorted by folded bytes (equal texts adjacent)
    int32_t count;
    size_t trieStates;    // 1 + the distinct non-empty folded prefixes
    int32_t uniqueTexts;  // distinct non-empty folded texts
};

// Paged memory of count refs. False when it cannot be had (nothing is kept).
bool OrderTexts(KernelServices& services, const RuleTable& table, TextOrder* order);
void ReleaseTextOrder(KernelServices& services, TextOrder* order);

inline Text TextOf(const RuleTable& table, TextRef ref) {
    return View(table.rules[ref.rule].exceptionTexts[ref.index]);
}

// Bytes a and b share at their start, ASCII letters folded.
uint16_t CommonFoldedPrefix(Text a, Text b);

}  // namespace kyt::core
