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
    uint8_t deny[8];       // by OperationKind
    uint8_t allowDeny[8];  // what a matching exception text makes of the kind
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
    void* block;
};

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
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

bool FoldedRuleMatches(const FoldedRule& rule, Text path) {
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

bool BuildAutomaton(KernelServices& services, ExceptionMatcher& m, const RuleTable& table,
                    Sizes sizes) {
    size_t bytes = TemporaryBytes(sizes);
    void* block = services.Allocate(PoolType::kNonPaged, bytes, kStringPoolTag);
    if (block == nullptr)
        return false;
    Carver carve{static_cast<uint8_t*>(block)};
    Trie t{};
    t.ownMask = carve.Take<uint64_t>(sizes.states);
    t.firstChild = carve.Take<int32_t>(sizes.states);
    t.nextSibling = carve.Take<int32_t>(sizes.states);
    t.queue = carve.Take<int32_t>(sizes.states);
    t.byte = carve.Take<uint8_t>(sizes.states);
    t.ownMask[0] = 0;
    t.firstChild[0] = -1;
    t.count = 1;
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& r = table.rules[i];
        for (int32_t j = 0; j < r.exceptionCount; ++j) {
            // Every state a text can create is counted in sizes.states.
            TrieInsert(t, View(r.exceptionTexts[j]), uint64_t{1} << i);
        }
    }
    m.stateCount = t.count;
    LayOut(m, t);
    services.Free(block, kStringPoolTag);
    return true;
}

}  // namespace

ExceptionMatcher* BuildMatcher(KernelServices& services, const RuleTable& table) {
    Sizes sizes = Measure(table);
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
    FoldRules(*m, table, carve.Take<uint8_t>(sizes.pathBytes));
    if (!BuildAutomaton(services, *m, table, sizes)) {
        services.Free(block, kStringPoolTag);
        return nullptr;
    }
    return m;
}

void FreeMatcher(KernelServices& services, ExceptionMatcher* matcher) {
    if (matcher != nullptr)
        services.Free(matcher->block, kStringPoolTag);
}

namespace {

// One pass over path; stops early once the answer cannot change: a rule whose
// matching text denies was hit, or every rule that waits for a hit got one.
uint64_t Scan(const ExceptionMatcher& m, Text path, uint64_t stopAny, uint64_t stopAll) {
    uint64_t hits = m.outMask[0];
    int32_t state = 0;
    for (uint16_t i = 0; i < path.length; ++i) {
        if ((hits & stopAny) != 0)
            break;
        if (stopAny == 0 && (hits & stopAll) == stopAll)
            break;
        uint8_t c = FoldByte(static_cast<uint8_t>(path.bytes[i]));
        for (;;) {
            int32_t next = Child(m, state, c);
            if (next >= 0) {
                state = next;
                break;
            }
            if (state == 0)
                break;
            state = m.fail[state];
        }
        hits |= m.outMask[state];
    }
    return hits;
}

}  // namespace

uint64_t MatcherExceptionHits(const ExceptionMatcher& matcher, Text path) {
    return Scan(matcher, path, 0, ~uint64_t{0});
}

bool MatcherIsDenied(const ExceptionMatcher& m, Text path, uint8_t kind) {
    if (kind < kKindRead || kind > kKindRename)
        return false;
    uint64_t denyOnHit = 0, denyOnMiss = 0;
    for (int32_t i = 0; i < m.ruleCount; ++i) {
        const FoldedRule& r = m.rules[i];
        if (!FoldedRuleMatches(r, path))
            continue;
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
    uint64_t hits = Scan(m, path, denyOnHit, denyOnMiss);
    return (hits & denyOnHit) != 0 || (hits & denyOnMiss) != denyOnMiss;
}

}  // namespace kyt::core
