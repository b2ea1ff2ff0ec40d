#include "driver/core/matcher.h"

#include <stddef.h>

#include "driver/core/bytes.h"
#include "driver/core/rule_build.h"
#include "driver/core/text_automaton.h"
#include "driver/core/text_order.h"
#include "driver/core/text_scan.h"
#include "driver/core/text_trie.h"

namespace kyt::core {

namespace {

struct FoldedRule {
    const uint8_t* path;  // folded rule path
    const uint8_t* raw;   // the rule path as written (the table's own bytes)
    uint16_t length;
    uint8_t matchMode;
    uint8_t hasExceptions;
    uint8_t audit;         // 0 or 1: which of Waiting's two sets the rule joins
    uint8_t deny[8];       // by OperationKind
    uint8_t allowDeny[8];  // what a matching exception text makes of the kind
    TextScan afterPath;    // the texts' scan over the rule path (as the texts see it)
};

constexpr int kKeyBits = 6;

}  // namespace

struct ExceptionMatcher {
    int32_t ruleCount;
    TextCase exceptionCase;
    uint64_t enforcingRules;  // bit i: rule i is not in audit mode
    // Every path a rule matches holds the rule path's first bytes, so the folded
    // word ending where the shortest rule path ends is a key that only the rules
    // spelling it there can match: most paths meet no rule at all, and the rest
    // are compared with the few whose key shares their bucket.
    uint16_t keyEnd;  // the shortest rule path's length; 0 when it is shorter than a word
    uint64_t allRules;
    uint64_t rulesByKey[1u << kKeyBits];
    FoldedRule rules[kRuleTableSize];
    // Exactly one of the two.
    TextAutomaton* automaton;
    TextTrie* trie;
    uint8_t* foldedPaths;
};

namespace {

uint32_t KeyBucket(Word folded) {
    const uint64_t wide = folded;
    const auto mixed = static_cast<uint32_t>(wide ^ (wide >> 32)) * 0x9E3779B1u;
    return mixed >> (32 - kKeyBits);
}

// The rules that can match path, bit i for rule i.
uint64_t Candidates(const ExceptionMatcher& m, Text path) {
    if (m.keyEnd == 0)
        return m.allRules;
    if (path.length < m.keyEnd)
        return 0;
    return m.rulesByKey[KeyBucket(FoldWord(LoadWord(path.bytes + m.keyEnd - kWordBytes)))];
}

// On 32-bit halves, which both widths do inline.
int32_t LowestRule(uint64_t rules) {
    const auto low = static_cast<uint32_t>(rules);
    if (low != 0)
        return __builtin_ctz(low);
    return 32 + __builtin_ctz(static_cast<uint32_t>(rules >> 32));
}

// Rule paths of one table tend to share their head and differ in their tail,
// so the last word is compared first.
bool TailDiffers(const FoldedRule& rule, Text path) {
    if (rule.length < kWordBytes || path.length < rule.length)
        return false;
    size_t at = rule.length - kWordBytes;
    return LoadWord(rule.path + at) != FoldWord(LoadWord(path.bytes + at));
}

bool FoldedRuleMatches(const FoldedRule& rule, Text path) {
    if (TailDiffers(rule, path))
        return false;
    const auto* raw = reinterpret_cast<const uint8_t*>(path.bytes);
    if (rule.matchMode == 0)
        return path.length >= rule.length && EqualFolded(rule.path, raw, rule.length);
    if (path.length == rule.length + 1) {
        if (path.bytes[rule.length] != '\\')
            return false;
    } else if (path.length != rule.length) {
        return false;
    }
    return EqualFolded(rule.path, raw, rule.length);
}

size_t Align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

size_t HeaderBytes(const RuleTable& table) {
    size_t paths = 0;
    for (int32_t i = 0; i < table.count; ++i)
        paths += table.rules[i].path.length;
    return Align8(sizeof(ExceptionMatcher)) + Align8(paths);
}

ExceptionMatcher* CarveHeader(KernelServices& services, const RuleTable& table) {
    void* block = services.Allocate(PoolType::kNonPaged, HeaderBytes(table), kStringPoolTag);
    if (block == nullptr)
        return nullptr;
    FillZero(block, sizeof(ExceptionMatcher));
    auto* m = static_cast<ExceptionMatcher*>(block);
    m->foldedPaths = static_cast<uint8_t*>(block) + Align8(sizeof(ExceptionMatcher));
    return m;
}

void FoldRules(ExceptionMatcher& m, const RuleTable& table) {
    uint8_t* paths = m.foldedPaths;
    m.ruleCount = table.count;
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& r = table.rules[i];
        FoldedRule& f = m.rules[i];
        for (uint16_t k = 0; k < r.path.length; ++k)
            paths[k] = FoldByte(static_cast<uint8_t>(r.path.buffer[k]));
        f.path = paths;
        f.raw = reinterpret_cast<const uint8_t*>(r.path.buffer);
        f.length = r.path.length;
        paths += r.path.length;
        f.matchMode = r.matchMode;
        f.hasExceptions = r.exceptionCount > 0 ? 1 : 0;
        f.audit = r.audit != 0 ? 1 : 0;
        if (f.audit == 0)
            m.enforcingRules |= uint64_t{1} << i;
        for (uint8_t kind = kKindRead; kind <= kKindRename; ++kind) {
            f.deny[kind] = DenyFlag(r, kind) != 0 ? 1 : 0;
            f.allowDeny[kind] = AllowFlag(r, kind) == 0 ? 1 : 0;
        }
    }
}

void KeyRules(ExceptionMatcher& m) {
    uint16_t shortest = 0xFFFF;
    for (int32_t i = 0; i < m.ruleCount; ++i) {
        m.allRules |= uint64_t{1} << i;
        if (m.rules[i].length < shortest)
            shortest = m.rules[i].length;
    }
    if (m.ruleCount == 0 || shortest < kWordBytes)
        return;
    m.keyEnd = shortest;
    for (int32_t i = 0; i < m.ruleCount; ++i) {
        const Word key = LoadWord(m.rules[i].path + shortest - kWordBytes);
        m.rulesByKey[KeyBucket(key)] |= uint64_t{1} << i;
    }
}

// The automaton while it fits the budget (with its dense table if that fits
// too), else the trie.
bool BuildTexts(KernelServices& services, const RuleTable& table, const TextOrder& order,
                size_t budget, ExceptionMatcher& m) {
    size_t fixed = HeaderBytes(table) + Align8(sizeof(TextRef) * static_cast<size_t>(order.count));
    size_t states = order.trieStates;
    bool dense =
        TextAutomatonDense(states) && fixed + TextAutomatonBuildBytes(states, true) <= budget;
    if (dense || fixed + TextAutomatonBuildBytes(states, false) <= budget) {
        m.automaton = BuildTextAutomaton(services, table, states, dense, order.textCase);
        return m.automaton != nullptr;
    }
    m.trie = BuildTextTrie(services, table, order);
    return m.trie != nullptr;
}

constexpr uint64_t kAll = ~uint64_t{0};

// Hits of the texts in path; scan is what is known of its first `from` bytes
// (for the trie, from is implied by the scan's state).
uint64_t TextHits(const ExceptionMatcher& m, TextScan scan, Text path, uint32_t from,
                  uint64_t stopAny, uint64_t stopAll) {
    if (m.automaton != nullptr)
        return TextAutomatonRun(*m.automaton, scan, path, from, stopAny, stopAll).hits;
    // The trie's state is the first start whose walk runs past the known bytes.
    return TextTrieHits(*m.trie, path, scan.state, scan.hits, stopAny, stopAll);
}

TextScan Start(const ExceptionMatcher& m) {
    return m.automaton != nullptr ? TextAutomatonStart(*m.automaton) : TextScan{0, 0};
}

// Folding texts see a path's head as the folded rule path; exact ones see the rule
// path's own bytes, so their scan holds for paths that spell the head that way.
void ScanRulePaths(ExceptionMatcher& m) {
    for (int32_t i = 0; i < m.ruleCount; ++i) {
        FoldedRule& r = m.rules[i];
        const uint8_t* head = m.exceptionCase == TextCase::kExact ? r.raw : r.path;
        Text path{reinterpret_cast<const char*>(head), r.length};
        if (m.automaton != nullptr) {
            r.afterPath = TextAutomatonRun(*m.automaton, Start(m), path, 0, 0, kAll);
        } else {
            r.afterPath = TextScan{TextTrieFirstOpenStart(*m.trie, path),
                                   TextTrieHits(*m.trie, path, 0, 0, 0, kAll)};
        }
    }
}

}  // namespace

ExceptionMatcher* BuildMatcher(KernelServices& services, const RuleTable& table,
                               TextCase exceptionCase, size_t budget) {
    TextOrder order{};
    if (!OrderTexts(services, table, exceptionCase, &order))
        return nullptr;
    ExceptionMatcher* m = CarveHeader(services, table);
    if (m != nullptr)
        m->exceptionCase = exceptionCase;
    if (m != nullptr && !BuildTexts(services, table, order, budget, *m)) {
        services.Free(m, kStringPoolTag);
        m = nullptr;
    }
    ReleaseTextOrder(services, &order);
    if (m != nullptr) {
        FoldRules(*m, table);
        KeyRules(*m);
        ScanRulePaths(*m);
    }
    return m;
}

void FreeMatcher(KernelServices& services, ExceptionMatcher* matcher) {
    if (matcher == nullptr)
        return;
    FreeTextAutomaton(services, matcher->automaton);
    FreeTextTrie(services, matcher->trie);
    services.Free(matcher, kStringPoolTag);
}

bool MatcherUsesAutomaton(const ExceptionMatcher& matcher) {
    return matcher.automaton != nullptr;
}

uint64_t MatcherExceptionHits(const ExceptionMatcher& matcher, Text path) {
    return TextHits(matcher, Start(matcher), path, 0, 0, kAll);
}

namespace {

// Matching rules (bit i = rule i) whose texts decide: denying when one of theirs occurs
// in the path, or when none does.
struct Waiting {
    uint64_t denyOnHit;
    uint64_t denyOnMiss;
    bool Any() const { return (denyOnHit | denyOnMiss) != 0; }
};

// Every matching rule path is a prefix of path (folded), so the scan over the longest
// one is known from the build: resume behind it. Exact texts resume only behind a head
// spelled as the rule path is.
bool TextsDeny(const ExceptionMatcher& m, const FoldedRule& longest, Text path, Waiting w) {
    uint64_t hits = 0;
    if (m.exceptionCase == TextCase::kExact &&
        !EqualExact(longest.raw, reinterpret_cast<const uint8_t*>(path.bytes), longest.length)) {
        hits = TextHits(m, Start(m), path, 0, w.denyOnHit, w.denyOnMiss);
    } else {
        hits = TextHits(m, longest.afterPath, path, longest.length, w.denyOnHit, w.denyOnMiss);
    }
    return (hits & w.denyOnHit) != 0 || (hits & w.denyOnMiss) != w.denyOnMiss;
}

// The verdict of the candidate rules (a bit for each) that may match path.
RuleVerdict CandidatesVerdict(const ExceptionMatcher& m, Text path, uint8_t kind,
                              uint64_t candidates) {
    Waiting waiting[2] = {};  // enforcing rules, rules in audit mode
    bool audited = false;
    const FoldedRule* longest = nullptr;
    for (uint64_t left = candidates; left != 0;) {
        const int32_t i = LowestRule(left);
        left &= left - 1;  // the candidates after rule i
        const FoldedRule& r = m.rules[i];
        if (!FoldedRuleMatches(r, path))
            continue;
        if (longest == nullptr || r.length > longest->length)
            longest = &r;
        if (r.hasExceptions == 0 || r.deny[kind] == r.allowDeny[kind]) {
            if (r.deny[kind] == 0)
                continue;
            if (r.audit == 0)
                return RuleVerdict::kDeny;
            // Settled when no enforcing rule waits for its texts or may match later.
            if (!waiting[0].Any() && (left & m.enforcingRules) == 0)
                return RuleVerdict::kAudit;
            audited = true;
            continue;
        }
        // Here exactly one of the two forbids: a text decides the rule.
        Waiting& w = waiting[r.audit];
        if (r.allowDeny[kind] != 0) {
            w.denyOnHit |= uint64_t{1} << i;
        } else {
            w.denyOnMiss |= uint64_t{1} << i;
        }
    }
    // A refusal outweighs a record, so the audit rules' texts are looked at only when
    // nothing enforcing refuses; with rules of one mode that is one scan.
    if (waiting[0].Any() && TextsDeny(m, *longest, path, waiting[0]))
        return RuleVerdict::kDeny;
    if (audited || (waiting[1].Any() && TextsDeny(m, *longest, path, waiting[1])))
        return RuleVerdict::kAudit;
    return RuleVerdict::kAllow;
}

}  // namespace

RuleVerdict MatcherVerdict(const ExceptionMatcher& m, Text path, uint8_t kind) {
    if (kind < kKindRead || kind > kKindRename)
        return RuleVerdict::kAllow;
    const uint64_t candidates = Candidates(m, path);
    return candidates == 0 ? RuleVerdict::kAllow : CandidatesVerdict(m, path, kind, candidates);
}

}  // namespace kyt::core
