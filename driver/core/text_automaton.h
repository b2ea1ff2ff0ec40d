// The fast form of the exception texts: one Aho–Corasick automaton over every
// text, whose states carry the rules (a 64-bit mask) with a text ending there
// or at a suffix; small automata also get a dense transition table. One load
// per path byte, but about 23 bytes kept per state (and 21 more while built),
// so it serves only tables whose texts fit the matcher's budget that way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"
#include "driver/core/state.h"
#include "driver/core/text_scan.h"

namespace kyt::core {

struct TextAutomaton;

// The most memory BuildTextAutomaton holds at once for a trie of states
// states, with or without the dense table.
size_t TextAutomatonBuildBytes(size_t states, bool dense);
// Whether a dense table is built for that many states.
bool TextAutomatonDense(size_t states);
// Paged memory; null when it cannot be had (the dense table alone may be
// left out, the sparse form then answers alone). states: the trie's in textCase.
TextAutomaton* BuildTextAutomaton(KernelServices& services, const RuleTable& table, size_t states,
                                  bool dense, TextCase textCase);
void FreeTextAutomaton(KernelServices& services, TextAutomaton* automaton);

// The scan before any byte; a scan over path's bytes from `from` on.
TextScan TextAutomatonStart(const TextAutomaton& automaton);
TextScan TextAutomatonRun(const TextAutomaton& automaton, TextScan scan, Text path, uint32_t from,
                          uint64_t stopAny, uint64_t stopAll);

}  // namespace kyt::core
