#include "driver/core/text_automaton.h"

#include "driver/core/bytes.h"
#include "driver/core/text_order.h"

namespace kyt::core {

struct TextAutomaton {
    int32_t stateCount;
    TextCase textCase;      // of the edges' bytes
    int32_t rootNext[256];  // the root's goto function, complete (0 = stay at root)
    uint64_t* outMask;      // per state: rules with a text ending here or at a suffix
    int32_t* fail;
    int32_t* edgeStart;
    uint16_t* edgeCount;
    int32_t* edgeTarget;  // children of a state are contiguous, sorted by byte
    uint8_t* edgeByte;
    // Small automata also get the full transition table over raw bytes
    // (256 entries per state, ASCII letters folded in when the texts fold): one
    // load per byte.
    uint16_t* dense;
};

namespace {

constexpr size_t kDenseStates = 1024;  // at most 512 KiB of table

// Follows a direct edge for the folded byte c, or gives -1; failure links are left to the callers.
// At the root 0 can stand for "no edge" because no edge leads back there. Elsewhere the halving
// keeps c, if present, inside [lo, hi): ten edges shrink to five, then to two or three, and the
// linear loop finishes.
int32_t Child(const TextAutomaton& m, int32_t state, uint8_t c) {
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
    int32_t capacity;  // the states counted in advance
};

// Finds node's child for c or links a new one between prev and cur, so siblings stay in byte
// order, which the halving in Child relies on. Gives -1 once the reserved states are used up.
int32_t TrieStep(Trie& t, int32_t node, uint8_t c) {
    int32_t prev = -1;
    int32_t cur = t.firstChild[node];
    while (cur >= 0 && t.byte[cur] < c) {
        prev = cur;
        cur = t.nextSibling[cur];
    }
    if (cur >= 0 && t.byte[cur] == c)
        return cur;
    if (t.count == t.capacity)
        return -1;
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

bool TrieInsert(Trie& t, Text text, TextCase textCase, uint64_t ruleBit) {
    int32_t node = 0;
    for (uint16_t i = 0; i < text.length && node >= 0; ++i) {
        node = TrieStep(t, node, CaseByte(textCase, static_cast<uint8_t>(text.bytes[i])));
    }
    if (node < 0)
        return false;
    t.ownMask[node] |= ruleBit;
    return true;
}

// A child of the root must fail to the root: the walk below would find that child itself, and its
// link would loop forever. Deeper down, the walk tries ever shorter suffixes. With the texts "she"
// and "he", the state for "sh" fails to "h", whose edge for 'e' makes "she" fail to "he".
int32_t FailTarget(const TextAutomaton& m, int32_t parent, uint8_t c) {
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

void FillDenseRow(TextAutomaton& m, int32_t node) {
    uint16_t* row = m.dense + static_cast<size_t>(node) * 256u;
    const uint16_t* fallback = m.dense + static_cast<size_t>(m.fail[node]) * 256u;
    for (int32_t c = 0; c < 256; ++c) {
        int32_t next = Child(m, node, CaseByte(m.textCase, static_cast<uint8_t>(c)));
        if (next >= 0) {
            row[c] = static_cast<uint16_t>(next);
        } else {
            row[c] = node == 0 ? 0 : fallback[c];
        }
    }
}

// Breadth-first: lays each state's children out contiguously, then computes
// failure links and output masks (a state's fail target is shallower, so it
// is finished before the state is reached).
void LayOut(TextAutomaton& m, Trie& t) {
    int32_t head = 0, tail = 0, edges = 0;
    t.queue[tail++] = 0;
    m.fail[0] = 0;
    m.outMask[0] = t.ownMask[0];
    while (head < tail) {
        int32_t node = t.queue[head++];
        m.edgeStart[node] = edges;
        for (int32_t c = t.firstChild[node]; c >= 0; c = t.nextSibling[c]) {
            // Each state except the root is listed as a child once, so at most states - 1 edges
            // are written and arrays of states entries suffice.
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
            // One link is enough, since the fail state's mask already includes its own suffixes.
            // With "she" in rule 0 and "he" in rule 1, the state for "she" gets 1 | 2 = 3.
            m.outMask[child] = t.ownMask[child] | m.outMask[m.fail[child]];
        }
    }
}

size_t Align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

// Must add up the same pieces, each rounded by itself, that Carve takes, because Carver checks no
// bound. Ten sparse states need 80 + 3 * 40 + 24 + 16 = 240 bytes after the header.
size_t KeptBytes(size_t states, bool dense) {
    return Align8(sizeof(TextAutomaton)) + Align8(states * 8) + Align8(states * 4) * 3 +
           Align8(states * 2) + Align8(states) + (dense ? Align8(states * 256 * 2) : 0);
}

size_t TemporaryBytes(size_t states) {
    return Align8(states * 8) + Align8(states * 4) * 3 + Align8(states);
}

// Hands out consecutive pieces of one block.
struct Carver {
    // Must start 8-byte aligned; the rounding in Take then keeps every later piece aligned too.
    uint8_t* next;
    template <typename T>
    T* Take(size_t count) {
        T* p = reinterpret_cast<T*>(next);
        next += Align8(count * sizeof(T));
        return p;
    }
};

// The trie of every exception text, in temporary memory of exactly its states.
bool BuildTrie(KernelServices& services, const RuleTable& table, size_t states, TextCase textCase,
               Trie* t, void** block) {
    *block = services.Allocate(PoolType::kPaged, TemporaryBytes(states), kStringPoolTag);
    if (*block == nullptr)
        return false;
    Carver carve{static_cast<uint8_t*>(*block)};
    t->ownMask = carve.Take<uint64_t>(states);
    t->firstChild = carve.Take<int32_t>(states);
    t->nextSibling = carve.Take<int32_t>(states);
    t->queue = carve.Take<int32_t>(states);
    t->byte = carve.Take<uint8_t>(states);
    t->ownMask[0] = 0;
    t->firstChild[0] = -1;
    t->count = 1;
    t->capacity = static_cast<int32_t>(states);
    for (int32_t i = 0; i < table.count; ++i) {
        const ProtectionRule& r = table.rules[i];
        for (int32_t j = 0; j < r.exceptionCount; ++j) {
            // More states than counted would be a fault of the count: never overrun.
            if (!TrieInsert(*t, View(r.exceptionTexts[j]), textCase, uint64_t{1} << i))
                return false;
        }
    }
    return true;
}

TextAutomaton* Carve(KernelServices& services, size_t states, bool dense) {
    void* block = services.Allocate(PoolType::kPaged, KeptBytes(states, dense), kStringPoolTag);
    if (block == nullptr && dense) {
        dense = false;  // the sparse form serves alone
        block = services.Allocate(PoolType::kPaged, KeptBytes(states, false), kStringPoolTag);
    }
    if (block == nullptr)
        return nullptr;
    // Clears the header alone: rootNext must read 0 wherever LayOut sets no edge. The arrays
    // behind it are written by LayOut.
    FillZero(block, Align8(sizeof(TextAutomaton)));
    Carver carve{static_cast<uint8_t*>(block)};
    TextAutomaton* m = carve.Take<TextAutomaton>(1);
    m->stateCount = static_cast<int32_t>(states);
    m->outMask = carve.Take<uint64_t>(states);
    m->fail = carve.Take<int32_t>(states);
    m->edgeStart = carve.Take<int32_t>(states);
    m->edgeTarget = carve.Take<int32_t>(states);
    m->edgeCount = carve.Take<uint16_t>(states);
    m->edgeByte = carve.Take<uint8_t>(states);
    m->dense = dense ? carve.Take<uint16_t>(states * 256) : nullptr;
    return m;
}

uint32_t SparseNext(const TextAutomaton& m, uint32_t from, uint8_t raw) {
    uint8_t c = CaseByte(m.textCase, raw);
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

// One loop for each form, so the dense table's is not asked for at every byte.
template <bool kDense>
TextScan Run(const TextAutomaton& m, TextScan cur, const uint8_t* bytes, uint32_t from,
             uint32_t end, uint64_t stopAny, uint64_t stopAll) {
    uint64_t missing = ~cur.hits;
    for (uint32_t i = from; i < end; ++i) {
        cur.state =
            kDense ? m.dense[cur.state * 256u + bytes[i]] : SparseNext(m, cur.state, bytes[i]);
        const uint64_t fresh = m.outMask[cur.state] & missing;
        if (fresh != 0) {
            cur.hits |= fresh;
            missing = ~cur.hits;
            if (Settled(cur.hits, stopAny, stopAll))
                break;
        }
    }
    return cur;
}

}  // namespace

bool TextAutomatonDense(size_t states) {
    return states <= kDenseStates;
}

// Both blocks are held together while LayOut copies from one to the other, hence the sum.
size_t TextAutomatonBuildBytes(size_t states, bool dense) {
    return KeptBytes(states, dense) + TemporaryBytes(states);
}

TextAutomaton* BuildTextAutomaton(KernelServices& services, const RuleTable& table, size_t states,
                                  bool dense, TextCase textCase) {
    TextAutomaton* m = Carve(services, states, dense);
    if (m == nullptr)
        return nullptr;
    m->textCase = textCase;
    Trie t{};
    void* temporary = nullptr;
    if (!BuildTrie(services, table, states, textCase, &t, &temporary)) {
        if (temporary != nullptr)
            services.Free(temporary, kStringPoolTag);
        services.Free(m, kStringPoolTag);
        return nullptr;
    }
    LayOut(*m, t);
    services.Free(temporary, kStringPoolTag);
    return m;
}

void FreeTextAutomaton(KernelServices& services, TextAutomaton* automaton) {
    if (automaton != nullptr)
        services.Free(automaton, kStringPoolTag);
}

TextScan TextAutomatonStart(const TextAutomaton& m) {
    return TextScan{0, m.outMask[0]};
}

TextScan TextAutomatonRun(const TextAutomaton& m, TextScan cur, Text path, uint32_t from,
                          uint64_t stopAny, uint64_t stopAll) {
    if (Settled(cur.hits, stopAny, stopAll))
        return cur;
    const auto* bytes = reinterpret_cast<const uint8_t*>(path.bytes);
    return m.dense != nullptr ? Run<true>(m, cur, bytes, from, path.length, stopAny, stopAll)
                              : Run<false>(m, cur, bytes, from, path.length, stopAny, stopAll);
}

}  // namespace kyt::core
