#include "driver/core/matcher.h"

#include <stddef.h>

#include "driver/core/bytes.h"
#include "driver/core/rule_build.h"

namespace kyt::core {

namespace {

struct FoldedRule {
    const uint8_t* path;  // folded rule path
    uint16_t length;
    uint8_t matchMode;
    uint8_t hasExceptions;
    uint8_t deny[8];          // by OperationKind
    uint8_t allowDeny[8];     // what a matching exception text makes of the kind
    uint32_t stateAfterPath;  // the automaton after the rule path
    uint64_t hitsWithinPath;  // rules with a text inside the rule path
};

}  // namespace

struct ExceptionMatcher {
    int32_t ruleCount;
    FoldedRule rules[kRuleTableSize];
    int32_t stateCount;
    int32_t rootNext[256];  // the root's goto function, complete (0 = stay at root)
    uint64_t* outMask;      // per state: rules with a text ending here or at a suffix
    int32_t* fail;
    int32_t* edgeStart;
    uint16_t* edgeCount;
    int32_t* edgeTarget;  // children of a state are contiguous, sorted by byte
    uint8_t* edgeByte;
    // Small automata also get the full transition table over raw bytes
    // (256 entries per state, ASCII letters folded in): one load per byte.
    uint16_t* dense;
    uint8_t* foldedPaths;
    void* block;
};

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr int32_t kDenseStates = 1024;  // at most 512 KiB of table
constexpr uint64_t kHighs = 0x8080808080808080ull;

uint64_t FoldWord(uint64_t w) {
    uint64_t heptets = w & ~kHighs;
    uint64_t geA = heptets + kOnes * (0x80 - 'A');
    uint64_t gtZ = heptets + kOnes * (0x80 - 'Z' - 1);
    uint64_t upper = geA & ~gtZ & ~w & kHighs;
    return w | (upper >> 2);
}

uint64_t LoadWord(const void* p) {
    uint64_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

// folded (already folded) against raw bytes, n bytes.
bool EqualFolded(const uint8_t* folded, const char* raw, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (LoadWord(folded + i) != FoldWord(LoadWord(raw + i)))
            return false;
    }
    for (; i < n; ++i) {
        if (folded[i] != FoldByte(static_cast<uint8_t>(raw[i])))
            return false;
    }
    return true;
}

// Rule paths of one table tend to share their head and differ in their tail,
// so the last word is compared first.
bool TailDiffers(const FoldedRule& rule, Text path) {
    if (rule.length < 8 || path.length < rule.length)
        return false;
    size_t at = rule.length - 8u;
    return LoadWord(rule.path + at) != FoldWord(LoadWord(path.bytes + at));
}

bool FoldedRuleMatches(const FoldedRule& rule, Text path) {
    if (TailDiffers(rule, path))
        return false;
    if (rule.matchMode == 0) {
        return path.length >= rule.length && EqualFolded(rule.path, path.bytes, rule.length);
    }
    if (path.length == rule.length + 1) {
        if (path.bytes[rule.length] != '\\')
            return false;
    } else if (path.length != rule.length) {
        return false;
    }
    return EqualFolded(rule.path, path.bytes, rule.length);
}

int32_t Child(const ExceptionMatcher& m, int32_t state, uint8_t c) {
    if (state == 0)
        return m.rootNext[c] != 0 ? m.rootNext[c] : -1;
    int32_t lo = m.edgeStart[state];
    int32_t hi = lo + m.edgeCount[state];
    while (hi - lo > 4) {
        int32_t mid = lo + (hi - lo) / 2;
        if (m.edgeByte[mid] <= c) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    for (int32_t e = lo; e < hi; ++e) {
        if (m.edgeByte[e] == c)
            return m.edgeTarget[e];
    }
    return -1;
}

// Temporary trie while building: sorted sibling lists.
struct Trie {
    int32_t* firstChild;
    int32_t* nextSibling;
    uint8_t* byte;
    uint64_t* ownMask;
    int32_t* queue;
    int32_t count;
};

int32_t TrieStep(Trie& t, int32_t node, uint8_t c) {
    int32_t prev = -1;
    int32_t cur = t.firstChild[node];
    while (cur >= 0 && t.byte[cur] < c) {
        prev = cur;
        cur = t.nextSibling[cur];
    }
    if (cur >= 0 && t.byte[cur] == c)
        return cur;
    int32_t made = t.count++;
    t.byte[made] = c;
    t.ownMask[made] = 0;
    t.firstChild[made] = -1;
    t.nextSibling[made] = cur;
    if (prev < 0) {
        t.firstChild[node] = made;
    } else {
        t.nextSibling[prev] = made;
    }
    return made;
}

void TrieInsert(Trie& t, Text text, uint64_t ruleBit) {
    int32_t node = 0;
    for (uint16_t i = 0; i < text.length; ++i) {
        node = TrieStep(t, node, FoldByte(static_cast<uint8_t>(text.bytes[i])));
    }
    t.ownMask[node] |= ruleBit;
}

int32_t FailTarget(const ExceptionMatcher& m, int32_t parent, uint8_t c) {
    if (parent == 0)
        return 0;
    for (int32_t f = m.fail[parent];; f = m.fail[f]) {
        int32_t g = Child(m, f, c);
        if (g >= 0)
            return g;
        if (f == 0)
            return 0;
    }
}

// Breadth-first: lays each state's children out contiguously, then computes
// failure links and output masks (a state's fail target is shallower, so it
// is finished before the state is reached).
void FillDenseRow(ExceptionMatcher& m, int32_t node) {
    uint16_t* row = m.dense + static_cast<size_t>(node) * 256u;
    const uint16_t* fallback = m.dense + static_cast<size_t>(m.fail[node]) * 256u;
    for (int32_t c = 0; c < 256; ++c) {
        int32_t next = Child(m, node, FoldByte(static_cast<uint8_t>(c)));
        if (next >= 0) {
            row[c] = static_cast<uint16_t>(next);
        } else {
            row[c] = node == 0 ? 0 : fallback[c];
        }
    }
}

void LayOut(ExceptionMatcher& m, Trie& t) {
    int32_t head = 0, tail = 0, edges = 0;
    t.queue[tail++] = 0;
    m.fail[0] = 0;
    m.outMask[0] = t.ownMask[0];
    while (head < tail) {
        int32_t node = t.queue[head++];
        m.edgeStart[node] = edges;
        for (int32_t c = t.firstChild[node]; c >= 0; c = t.nextSibling[c]) {
            m.edgeByte[edges] = t.byte[c];
            m.edgeTarget[edges++] = c;
            if (node == 0)
                m.rootNext[t.byte[c]] = c;
            t.queue[tail++] = c;
        }
        m.edgeCount[node] = static_cast<uint16_t>(edges - m.edgeStart[node]);
        // The fail target is shallower, so its row is already filled.
        if (m.dense != nullptr)
            FillDenseRow(m, node);
        for (int32_t e = m.edgeStart[node]; e < edges; ++e) {
            int32_t child = m.edgeTarget[e];
            m.fail[child] = FailTarget(m, node, m.edgeByte[e]);
            m.outMask[child] = t.ownMask[child] | m.outMask[m.fail[child]];
        }
    }
}

struct Sizes {
    size_t states;
    size_t pathBytes;
};

Sizes Measure(const RuleTable& table) {
    Sizes s{1, 0};
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& r = table.rules[i];
        s.pathBytes += r.path.length;
        for (int32_t j = 0; j < r.exceptionCount; ++j)
            s.states += r.exceptionTexts[j].length;
    }
    return s;
}

size_t Align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

size_t PermanentBytes(Sizes s) {
    return Align8(s.states * 8) + Align8(s.states * 4) * 3 + Align8(s.states * 2) +
           Align8(s.states) + Align8(s.pathBytes);
}

size_t TemporaryBytes(Sizes s) {
    return Align8(s.states * 8) + Align8(s.states * 4) * 3 + Align8(s.states);
}

// Hands out consecutive pieces of one block.
struct Carver {
    uint8_t* next;
    template <typename T>
    T* Take(size_t count) {
        T* p = reinterpret_cast<T*>(next);
        next += Align8(count * sizeof(T));
        return p;
    }
};

void FoldRules(ExceptionMatcher& m, const RuleTable& table, uint8_t* paths) {
    m.ruleCount = table.count;
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& r = table.rules[i];
        FoldedRule& f = m.rules[i];
        for (uint16_t k = 0; k < r.path.length; ++k) {
            paths[k] = FoldByte(static_cast<uint8_t>(r.path.buffer[k]));
        }
        f.path = paths;
        f.length = r.path.length;
        paths += r.path.length;
        f.matchMode = r.matchMode;
        f.hasExceptions = r.exceptionCount > 0 ? 1 : 0;
        for (uint8_t kind = kKindRead; kind <= kKindRename; ++kind) {
            f.deny[kind] = DenyFlag(r, kind) != 0 ? 1 : 0;
            f.allowDeny[kind] = AllowFlag(r, kind) == 0 ? 1 : 0;
        }
    }
}

// The trie of every exception text, in temporary memory sized for the worst
// case (one state per text byte); block is that memory.
bool BuildTrie(KernelServices& services, const RuleTable& table, size_t bound, Trie* t,
               void** block) {
    *block =
        services.Allocate(PoolType::kNonPaged, TemporaryBytes(Sizes{bound, 0}), kStringPoolTag);
    if (*block == nullptr)
        return false;
    Carver carve{static_cast<uint8_t*>(*block)};
    t->ownMask = carve.Take<uint64_t>(bound);
    t->firstChild = carve.Take<int32_t>(bound);
    t->nextSibling = carve.Take<int32_t>(bound);
    t->queue = carve.Take<int32_t>(bound);
    t->byte = carve.Take<uint8_t>(bound);
    t->ownMask[0] = 0;
    t->firstChild[0] = -1;
    t->count = 1;
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& r = table.rules[i];
        for (int32_t j = 0; j < r.exceptionCount; ++j) {
            TrieInsert(*t, View(r.exceptionTexts[j]), uint64_t{1} << i);
        }
    }
    return true;
}

// The permanent block, sized by the states the trie really has.
ExceptionMatcher* CarveMatcher(KernelServices& services, Sizes sizes) {
    size_t bytes = Align8(sizeof(ExceptionMatcher)) + PermanentBytes(sizes);
    void* block = services.Allocate(PoolType::kNonPaged, bytes, kStringPoolTag);
    if (block == nullptr)
        return nullptr;
    FillZero(block, Align8(sizeof(ExceptionMatcher)));
    Carver carve{static_cast<uint8_t*>(block)};
    ExceptionMatcher* m = carve.Take<ExceptionMatcher>(1);
    m->block = block;
    m->outMask = carve.Take<uint64_t>(sizes.states);
    m->fail = carve.Take<int32_t>(sizes.states);
    m->edgeStart = carve.Take<int32_t>(sizes.states);
    m->edgeTarget = carve.Take<int32_t>(sizes.states);
    m->edgeCount = carve.Take<uint16_t>(sizes.states);
    m->edgeByte = carve.Take<uint8_t>(sizes.states);
    m->foldedPaths = carve.Take<uint8_t>(sizes.pathBytes);
    return m;
}

void PrecomputeRulePaths(ExceptionMatcher& m);

}  // namespace

ExceptionMatcher* BuildMatcher(KernelServices& services, const RuleTable& table) {
    Sizes bound = Measure(table);
    Trie t{};
    void* temporary = nullptr;
    if (!BuildTrie(services, table, bound.states, &t, &temporary))
        return nullptr;
    ExceptionMatcher* m =
        CarveMatcher(services, Sizes{static_cast<size_t>(t.count), bound.pathBytes});
    if (m != nullptr) {
        FoldRules(*m, table, m->foldedPaths);
        m->stateCount = t.count;
        if (t.count <= kDenseStates) {
            size_t denseBytes = static_cast<size_t>(t.count) * 256u * sizeof(uint16_t);
            // Without memory for it the sparse form serves alone.
            m->dense = static_cast<uint16_t*>(
                services.Allocate(PoolType::kNonPaged, denseBytes, kStringPoolTag));
        }
        LayOut(*m, t);
        PrecomputeRulePaths(*m);
    }
    services.Free(temporary, kStringPoolTag);
    return m;
}

void FreeMatcher(KernelServices& services, ExceptionMatcher* matcher) {
    if (matcher == nullptr)
        return;
    if (matcher->dense != nullptr)
        services.Free(matcher->dense, kStringPoolTag);
    services.Free(matcher->block, kStringPoolTag);
}

namespace {

struct Cursor {
    uint32_t state;
    uint64_t hits;  // rules with a text seen so far
};

uint32_t SparseNext(const ExceptionMatcher& m, uint32_t from, uint8_t raw) {
    uint8_t c = FoldByte(raw);
    int32_t state = static_cast<int32_t>(from);
    for (;;) {
        int32_t next = Child(m, state, c);
        if (next >= 0)
            return static_cast<uint32_t>(next);
        if (state == 0)
            return 0;
        state = m.fail[state];
    }
}

uint32_t Next(const ExceptionMatcher& m, uint32_t state, uint8_t raw) {
    return m.dense != nullptr ? m.dense[state * 256u + raw] : SparseNext(m, state, raw);
}

// The answer cannot change any more: a rule whose matching text denies was
// hit, or (with none of those) every rule that waits for a hit got one.
bool Settled(uint64_t hits, uint64_t stopAny, uint64_t stopAll) {
    if ((hits & stopAny) != 0)
        return true;
    return stopAny == 0 && (hits & stopAll) == stopAll;
}

Cursor Run(const ExceptionMatcher& m, Cursor cur, Text path, uint32_t from, uint64_t stopAny,
           uint64_t stopAll) {
    if (Settled(cur.hits, stopAny, stopAll))
        return cur;
    const auto* bytes = reinterpret_cast<const uint8_t*>(path.bytes);
    for (uint32_t i = from; i < path.length; ++i) {
        cur.state = Next(m, cur.state, bytes[i]);
        uint64_t out = m.outMask[cur.state];
        if ((out & ~cur.hits) != 0) {
            cur.hits |= out;
            if (Settled(cur.hits, stopAny, stopAll))
                break;
        }
    }
    return cur;
}

void PrecomputeRulePaths(ExceptionMatcher& m) {
    for (int32_t i = 0; i < m.ruleCount; ++i) {
        FoldedRule& r = m.rules[i];
        Cursor cur{0, m.outMask[0]};
        for (uint16_t k = 0; k < r.length; ++k) {
            cur.state = Next(m, cur.state, r.path[k]);
            cur.hits |= m.outMask[cur.state];
        }
        r.stateAfterPath = cur.state;
        r.hitsWithinPath = cur.hits;
    }
}

}  // namespace

uint64_t MatcherExceptionHits(const ExceptionMatcher& matcher, Text path) {
    Cursor start{0, matcher.outMask[0]};
    return Run(matcher, start, path, 0, 0, ~uint64_t{0}).hits;
}

bool MatcherIsDenied(const ExceptionMatcher& m, Text path, uint8_t kind) {
    if (kind < kKindRead || kind > kKindRename)
        return false;
    uint64_t denyOnHit = 0, denyOnMiss = 0;
    const FoldedRule* longest = nullptr;
    for (int32_t i = 0; i < m.ruleCount; ++i) {
        const FoldedRule& r = m.rules[i];
        if (!FoldedRuleMatches(r, path))
            continue;
        if (longest == nullptr || r.length > longest->length)
            longest = &r;
        if (r.hasExceptions == 0 || r.deny[kind] == r.allowDeny[kind]) {
            if (r.deny[kind] != 0)
                return true;
            continue;
        }
        // Here exactly one of the two forbids: a text decides the rule.
        if (r.allowDeny[kind] != 0) {
            denyOnHit |= uint64_t{1} << i;
        } else {
            denyOnMiss |= uint64_t{1} << i;
        }
    }
    if ((denyOnHit | denyOnMiss) == 0)
        return false;
    // Every matching rule path is a prefix of path (folded), so the automaton's
    // run over the longest one is known from the build: resume behind it.
    Cursor start{longest->stateAfterPath, longest->hitsWithinPath};
    uint64_t hits = Run(m, start, path, longest->length, denyOnHit, denyOnMiss).hits;
    return (hits & denyOnHit) != 0 || (hits & denyOnMiss) != denyOnMiss;
}

}  // namespace kyt::core
