// Every exception text of a rule table in byte order (ASCII letters folded, or
// exact), and what that order tells before anything is built: how many states a
// trie of the texts has and how many distinct texts there are.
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
    TextRef* refs;  // every text, sorted by its bytes in textCase (equal texts adjacent)
    int32_t count;
    size_t trieStates;    // 1 + the distinct non-empty prefixes
    int32_t uniqueTexts;  // distinct non-empty texts
    TextCase textCase;
};

// Paged memory of count refs. False when it cannot be had (nothing is kept).
bool OrderTexts(KernelServices& services, const RuleTable& table, TextCase textCase,
                TextOrder* order);
void ReleaseTextOrder(KernelServices& services, TextOrder* order);

inline Text TextOf(const RuleTable& table, TextRef ref) {
    return View(table.rules[ref.rule].exceptionTexts[ref.index]);
}

// The byte as the texts' structures keep it: folded, or as it is.
inline uint8_t CaseByte(TextCase textCase, uint8_t c) {
    return textCase == TextCase::kFoldAscii ? FoldByte(c) : c;
}

// Bytes a and b share at their start, compared in textCase.
uint16_t CommonPrefix(TextCase textCase, Text a, Text b);

}  // namespace kyt::core
