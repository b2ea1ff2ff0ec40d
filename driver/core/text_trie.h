// The compact form of the exception texts: a trie whose chains of single
// children are cut into labels (one node per text end or branch, at most two
// per text), its labels the texts' bytes once (folded when the texts fold). A path is searched by a
// walk from each start byte; no failure links, so the memory stays near the
// texts' own size (under 0.8 MB for 64 x 64 texts of 128 bytes).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"
#include "driver/core/text_order.h"

namespace kyt::core {

struct TextTrie;

// The most memory BuildTextTrie holds at once for these texts.
size_t TextTrieBuildBytes(const TextOrder& order);
// Paged memory; null when it cannot be had.
TextTrie* BuildTextTrie(KernelServices& services, const RuleTable& table, const TextOrder& order);
void FreeTextTrie(KernelServices& services, TextTrie* trie);

// hits plus the rules with a text that starts in path at from or later.
uint64_t TextTrieHits(const TextTrie& trie, Text path, uint32_t from, uint64_t hits,
                      uint64_t stopAny, uint64_t stopAll);
// The first start in path from which a text could still run past its end
// (path.length when none): every text starting earlier lies inside path.
uint32_t TextTrieFirstOpenStart(const TextTrie& trie, Text path);

}  // namespace kyt::core
