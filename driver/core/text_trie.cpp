#include "driver/core/text_trie.h"

#include "driver/core/bytes.h"
#include "driver/core/text_scan.h"
#include "driver/core/wire.h"

namespace kyt::core {

namespace {

// Children of a node are contiguous and sorted by their first byte.
struct TrieNode {
    uint64_t endMask;  // rules with a text ending exactly here
    uint32_t label;    // offset of the label in labels
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t length;  // label bytes, 1..128 (the root has none)
    uint8_t firstByte;
};

// The build's form: children linked in byte order.
struct LinkedNode {
    uint64_t endMask;
    uint32_t label;
    uint16_t firstChild;
    uint16_t nextSibling;
    uint8_t length;
    uint8_t firstByte;
};

size_t Align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

size_t MaxNodes(const TextOrder& order) {
    return 1 + 2 * static_cast<size_t>(order.uniqueTexts);
}

size_t LabelBytes(const TextOrder& order) {
    return order.trieStates - 1;
}

}  // namespace

struct TextTrie {
    TextCase textCase;  // of the labels
    uint64_t rootMask;  // rules with an empty text: found everywhere
    uint16_t rootChild[256];
    int32_t nodeCount;
    TrieNode* nodes;  // [0] is the root
    uint8_t* labels;
};

namespace {

size_t KeptBytes(const TextOrder& order) {
    return Align8(sizeof(TextTrie)) + Align8(MaxNodes(order) * sizeof(TrieNode)) +
           Align8(LabelBytes(order));
}

size_t TemporaryBytes(const TextOrder& order) {
    return Align8(MaxNodes(order) * sizeof(LinkedNode)) + Align8(MaxNodes(order) * 2);
}

struct Builder {
    LinkedNode* nodes;
    uint8_t* labels;
    uint32_t labelsUsed;
    uint16_t count;
    TextCase textCase;
};

struct Frame {
    uint16_t node;
    uint16_t depth;  // text bytes from the root to the node's end
};

void AppendChild(Builder& b, uint16_t parent, uint16_t child) {
    uint16_t* link = &b.nodes[parent].firstChild;
    while (*link != 0)
        link = &b.nodes[*link].nextSibling;
    *link = child;
}

// Cuts node's label after cut bytes; the rest becomes its only child.
void Split(Builder& b, uint16_t node, uint16_t cut) {
    uint16_t rest = b.count++;
    b.nodes[rest] = b.nodes[node];
    b.nodes[rest].label += cut;
    b.nodes[rest].length = static_cast<uint8_t>(b.nodes[rest].length - cut);
    b.nodes[rest].firstByte = b.labels[b.nodes[rest].label];
    b.nodes[rest].nextSibling = 0;
    b.nodes[node].length = static_cast<uint8_t>(cut);
    b.nodes[node].endMask = 0;
    b.nodes[node].firstChild = rest;
}

uint16_t AddLeaf(Builder& b, uint16_t parent, Text t, uint16_t common, uint64_t bit) {
    uint16_t leaf = b.count++;
    LinkedNode& n = b.nodes[leaf];
    n = LinkedNode{bit, b.labelsUsed, 0, 0, static_cast<uint8_t>(t.length - common), 0};
    for (uint16_t i = common; i < t.length; ++i)
        b.labels[b.labelsUsed++] = CaseByte(b.textCase, static_cast<uint8_t>(t.bytes[i]));
    n.firstByte = b.labels[n.label];
    AppendChild(b, parent, leaf);
    return leaf;
}

// Sorted texts in turn: each one leaves the path of the one before where they
// part (splitting a label there if need be) and adds one leaf.
void Insert(const RuleTable& table, const TextOrder& order, Builder& b, uint64_t* rootMask) {
    Frame stack[wire::kExceptionTextBytes + 2];
    int32_t top = 0;
    stack[0] = Frame{0, 0};
    Text previous{nullptr, 0};
    for (int32_t i = 0; i < order.count; ++i) {
        Text t = TextOf(table, order.refs[i]);
        uint64_t bit = uint64_t{1} << order.refs[i].rule;
        if (t.length == 0) {
            *rootMask |= bit;
            continue;
        }
        uint16_t common = CommonPrefix(order.textCase, previous, t);
        if (common == t.length) {  // the same text as the one before
            b.nodes[stack[top].node].endMask |= bit;
            continue;
        }
        int32_t k = top;
        while (stack[k].depth > common)
            --k;
        if (stack[k].depth < common) {
            Split(b, stack[k + 1].node, static_cast<uint16_t>(common - stack[k].depth));
            stack[++k].depth = common;
        }
        top = k + 1;
        stack[top] = Frame{AddLeaf(b, stack[k].node, t, common, bit), t.length};
        previous = t;
    }
}

// Breadth first into the kept array, children contiguous.
void LayOut(const Builder& b, TextTrie& trie, uint16_t* origin) {
    int32_t filled = 1;
    origin[0] = 0;
    for (int32_t at = 0; at < filled; ++at) {
        const LinkedNode& from = b.nodes[origin[at]];
        TrieNode& to = trie.nodes[at];
        to = TrieNode{from.endMask, from.label,    static_cast<uint16_t>(filled), 0,
                      from.length,  from.firstByte};
        for (uint16_t c = from.firstChild; c != 0; c = b.nodes[c].nextSibling) {
            origin[filled++] = c;
            ++to.childCount;
        }
    }
    trie.nodeCount = filled;
    const TrieNode& root = trie.nodes[0];
    for (uint16_t c = 0; c < root.childCount; ++c) {
        uint16_t child = static_cast<uint16_t>(root.firstChild + c);
        trie.rootChild[trie.nodes[child].firstByte] = child;
    }
}

}  // namespace

size_t TextTrieBuildBytes(const TextOrder& order) {
    return KeptBytes(order) + TemporaryBytes(order);
}

TextTrie* BuildTextTrie(KernelServices& services, const RuleTable& table, const TextOrder& order) {
    void* kept = services.Allocate(PoolType::kPaged, KeptBytes(order), kStringPoolTag);
    if (kept == nullptr)
        return nullptr;
    void* temporary = services.Allocate(PoolType::kPaged, TemporaryBytes(order), kStringPoolTag);
    if (temporary == nullptr) {
        services.Free(kept, kStringPoolTag);
        return nullptr;
    }
    auto* trie = static_cast<TextTrie*>(kept);
    FillZero(trie, sizeof(TextTrie));
    trie->textCase = order.textCase;
    uint8_t* after = static_cast<uint8_t*>(kept) + Align8(sizeof(TextTrie));
    trie->nodes = reinterpret_cast<TrieNode*>(after);
    trie->labels = after + Align8(MaxNodes(order) * sizeof(TrieNode));
    Builder b{static_cast<LinkedNode*>(temporary), trie->labels, 0, 1, order.textCase};
    FillZero(&b.nodes[0], sizeof(LinkedNode));
    Insert(table, order, b, &trie->rootMask);
    uint8_t* origin =
        static_cast<uint8_t*>(temporary) + Align8(MaxNodes(order) * sizeof(LinkedNode));
    LayOut(b, *trie, reinterpret_cast<uint16_t*>(origin));
    services.Free(temporary, kStringPoolTag);
    return trie;
}

void FreeTextTrie(KernelServices& services, TextTrie* trie) {
    if (trie != nullptr)
        services.Free(trie, kStringPoolTag);
}

namespace {

uint16_t FindChild(const TextTrie& trie, const TrieNode& node, uint8_t c) {
    int32_t lo = node.firstChild, hi = node.firstChild + node.childCount;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        uint8_t b = trie.nodes[mid].firstByte;
        if (b == c)
            return static_cast<uint16_t>(mid);
        if (b < c) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return 0;
}

struct Walk {
    uint64_t hits;  // rules with a text starting at the walk's start
    bool alive;     // the bytes up to the end are the head of some text
};

// Labels against path bytes: folded, or byte for byte. One instance of each walk
// per letter case, so the loops carry no test of it.
template <TextCase kCase>
struct Cased {
    static uint8_t Byte(uint8_t c) { return CaseByte(kCase, c); }
    static bool Equal(const uint8_t* label, const uint8_t* raw, size_t n) {
        return kCase == TextCase::kFoldAscii ? EqualFolded(label, raw, n)
                                             : EqualExact(label, raw, n);
    }
};

// From p[at]; node is the root's child for its byte.
template <TextCase kCase>
Walk WalkFrom(const TextTrie& trie, const uint8_t* p, uint32_t n, uint32_t at, uint16_t node) {
    Walk w{0, false};
    for (;;) {
        const TrieNode& v = trie.nodes[node];
        // The first byte matched when the node was chosen.
        uint32_t take = n - at < v.length ? n - at : v.length;
        if (!Cased<kCase>::Equal(trie.labels + v.label + 1, p + at + 1, take - 1u))
            return w;
        at += take;
        if (take < v.length) {
            w.alive = true;
            return w;
        }
        w.hits |= v.endMask;
        if (at == n) {
            w.alive = v.childCount != 0;
            return w;
        }
        node = v.childCount != 0 ? FindChild(trie, v, Cased<kCase>::Byte(p[at])) : 0;
        if (node == 0)
            return w;
    }
}

template <TextCase kCase>
uint64_t Hits(const TextTrie& trie, Text path, uint32_t from, uint64_t hits, uint64_t stopAny,
              uint64_t stopAll) {
    hits |= trie.rootMask;
    const auto* p = reinterpret_cast<const uint8_t*>(path.bytes);
    for (uint32_t at = from; at < path.length && !Settled(hits, stopAny, stopAll); ++at) {
        uint16_t node = trie.rootChild[Cased<kCase>::Byte(p[at])];
        if (node != 0)
            hits |= WalkFrom<kCase>(trie, p, path.length, at, node).hits;
    }
    return hits;
}

template <TextCase kCase>
uint32_t FirstOpenStart(const TextTrie& trie, Text path) {
    const auto* p = reinterpret_cast<const uint8_t*>(path.bytes);
    for (uint32_t at = 0; at < path.length; ++at) {
        uint16_t node = trie.rootChild[Cased<kCase>::Byte(p[at])];
        if (node != 0 && WalkFrom<kCase>(trie, p, path.length, at, node).alive)
            return at;
    }
    return path.length;
}

}  // namespace

uint64_t TextTrieHits(const TextTrie& trie, Text path, uint32_t from, uint64_t hits,
                      uint64_t stopAny, uint64_t stopAll) {
    if (trie.textCase == TextCase::kExact)
        return Hits<TextCase::kExact>(trie, path, from, hits, stopAny, stopAll);
    return Hits<TextCase::kFoldAscii>(trie, path, from, hits, stopAny, stopAll);
}

uint32_t TextTrieFirstOpenStart(const TextTrie& trie, Text path) {
    if (trie.textCase == TextCase::kExact)
        return FirstOpenStart<TextCase::kExact>(trie, path);
    return FirstOpenStart<TextCase::kFoldAscii>(trie, path);
}

}  // namespace kyt::core
