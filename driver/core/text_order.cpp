#include "driver/core/text_order.h"

namespace kyt::core {

uint16_t CommonPrefix(TextCase textCase, Text a, Text b) {
    uint16_t n = a.length < b.length ? a.length : b.length;
    uint16_t i = 0;
    while (i < n && CaseByte(textCase, static_cast<uint8_t>(a.bytes[i])) ==
                        CaseByte(textCase, static_cast<uint8_t>(b.bytes[i]))) {
        ++i;
    }
    return i;
}

namespace {

bool Less(const RuleTable& table, TextCase textCase, TextRef x, TextRef y) {
    Text a = TextOf(table, x), b = TextOf(table, y);
    uint16_t i = CommonPrefix(textCase, a, b);
    if (i == a.length || i == b.length)
        return a.length < b.length;
    return CaseByte(textCase, static_cast<uint8_t>(a.bytes[i])) <
           CaseByte(textCase, static_cast<uint8_t>(b.bytes[i]));
}

void SiftDown(const RuleTable& table, TextCase textCase, TextRef* refs, int32_t at, int32_t count) {
    for (;;) {
        int32_t child = 2 * at + 1;
        if (child >= count)
            return;
        if (child + 1 < count && Less(table, textCase, refs[child], refs[child + 1]))
            ++child;
        if (!Less(table, textCase, refs[at], refs[child]))
            return;
        TextRef t = refs[at];
        refs[at] = refs[child];
        refs[child] = t;
        at = child;
    }
}

// Heap sort: no recursion and no memory beyond the refs themselves.
void Sort(const RuleTable& table, TextCase textCase, TextRef* refs, int32_t count) {
    for (int32_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(table, textCase, refs, i, count);
    for (int32_t end = count - 1; end > 0; --end) {
        TextRef t = refs[0];
        refs[0] = refs[end];
        refs[end] = t;
        SiftDown(table, textCase, refs, 0, end);
    }
}

// In sorted order each text adds the states past what it shares with the one before.
void Count(const RuleTable& table, TextOrder* order) {
    order->trieStates = 1;
    Text previous{nullptr, 0};
    for (int32_t i = 0; i < order->count; ++i) {
        Text t = TextOf(table, order->refs[i]);
        uint16_t common = CommonPrefix(order->textCase, previous, t);
        if (t.length > common) {
            order->trieStates += t.length - common;
            ++order->uniqueTexts;
        }
        previous = t;
    }
}

}  // namespace

bool OrderTexts(KernelServices& services, const RuleTable& table, TextCase textCase,
                TextOrder* order) {
    *order = TextOrder{};
    order->textCase = textCase;
    int32_t count = 0;
    for (int32_t i = 0; i < table.count; ++i)
        count += table.rules[i].exceptionCount;
    void* block = services.Allocate(PoolType::kPaged,
                                    sizeof(TextRef) * static_cast<size_t>(count > 0 ? count : 1),
                                    kStringPoolTag);
    if (block == nullptr)
        return false;
    order->refs = static_cast<TextRef*>(block);
    for (int32_t i = 0; i < table.count; ++i) {
        for (int32_t j = 0; j < table.rules[i].exceptionCount; ++j)
            order->refs[order->count++] = TextRef{static_cast<uint8_t>(i), static_cast<uint8_t>(j)};
    }
    Sort(table, textCase, order->refs, order->count);
    Count(table, order);
    return true;
}

// The reset makes a second call harmless, as is a call after a failed OrderTexts, which leaves
// refs null.
void ReleaseTextOrder(KernelServices& services, TextOrder* order) {
    if (order->refs != nullptr)
        services.Free(order->refs, kStringPoolTag);
    *order = TextOrder{};
}

}  // namespace kyt::core
