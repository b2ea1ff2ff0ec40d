/*
 * Folds registry names to upper case one UTF-16 unit at a time, so that names differing in case
 * compare equal. UpcaseUnit answers ASCII directly and otherwise searches constant tables by range
 * or by exact match; Upcase and NamesEqual both go through it and so agree on which names are the
 * same. A unit is replaced by exactly one unit, so folding leaves a name's length unchanged.
 */
#include "platform/host/registry/upcase.h"

#include <cstdint>

namespace kyt::hostreg {
namespace {

using U = std::uint32_t;

// Blocks in which upper and lower case alternate: the upper letter at an even (or odd)
// code point, its lower letter right after it.
struct PairBlock {
    U first;
    U last;
};

constexpr PairBlock kEvenUpperPairs[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x014A, 0x0177}, {0x0182, 0x0185}, {0x01A0, 0x01A5},
    {0x01DE, 0x01EF}, {0x01F8, 0x021F}, {0x0222, 0x0233}, {0x03D8, 0x03EF}, {0x0460, 0x0481},
    {0x048A, 0x04BF}, {0x04D0, 0x052F}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
};

constexpr PairBlock kOddUpperPairs[] = {
    {0x0139, 0x0148}, {0x0179, 0x017E}, {0x01B3, 0x01B6}, {0x01CD, 0x01DC}, {0x04C1, 0x04CE},
};

// Blocks whose lower letters sit at a fixed distance above their upper letters.
struct ShiftBlock {
    U first;
    U last;
    // Subtracted from a lower letter: U+00E9 minus 0x20 gives U+00C9, and U+0450 minus 0x50 gives
    // U+0400.
    U distance;
};

// U+00F7 and U+03C2 fall in gaps between blocks: the first is the division sign and has no upper
// case, the second is final sigma, which kSingles maps to U+03A3.
constexpr ShiftBlock kShiftBlocks[] = {
    {0x0061, 0x007A, 0x20}, {0x00E0, 0x00F6, 0x20}, {0x00F8, 0x00FE, 0x20}, {0x03B1, 0x03C1, 0x20},
    {0x03C3, 0x03CB, 0x20}, {0x03AD, 0x03AF, 0x25}, {0x0430, 0x044F, 0x20}, {0x0450, 0x045F, 0x50},
    {0x0561, 0x0586, 0x30}, {0x2170, 0x217F, 0x10}, {0x24D0, 0x24E9, 0x1A}, {0xFF41, 0xFF5A, 0x20},
};

struct Single {
    U lower;
    U upper;
};

constexpr Single kSingles[] = {
    {0x00FF, 0x0178}, {0x0188, 0x0187}, {0x018C, 0x018B}, {0x0192, 0x0191}, {0x0199, 0x0198},
    {0x01A8, 0x01A7}, {0x01AD, 0x01AC}, {0x01B0, 0x01AF}, {0x01B9, 0x01B8}, {0x01BD, 0x01BC},
    {0x01C6, 0x01C4}, {0x01C9, 0x01C7}, {0x01CC, 0x01CA}, {0x01F3, 0x01F1}, {0x01F5, 0x01F4},
    {0x03AC, 0x0386}, {0x03C2, 0x03A3}, {0x03CC, 0x038C}, {0x03CD, 0x038E}, {0x03CE, 0x038F},
    {0x04CF, 0x04C0},
};

// lowerParity is the low bit of the lower letters: 1 lets U+0101 become U+0100, 0 lets U+013A
// become U+0139. An upper letter fails the parity test and stays as it is.
bool InPairBlock(U c, const PairBlock& block, U lowerParity) {
    return c >= block.first && c <= block.last && (c & 1U) == lowerParity;
}

}  // namespace

char16_t UpcaseUnit(char16_t unit) {
    const U c = unit;
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 0x20) : unit;
    }
    for (const ShiftBlock& block : kShiftBlocks) {
        if (c >= block.first && c <= block.last) {
            return static_cast<char16_t>(c - block.distance);
        }
    }
    for (const PairBlock& block : kEvenUpperPairs) {
        if (InPairBlock(c, block, 1U)) {
            return static_cast<char16_t>(c - 1);
        }
    }
    for (const PairBlock& block : kOddUpperPairs) {
        if (InPairBlock(c, block, 0U)) {
            return static_cast<char16_t>(c - 1);
        }
    }
    for (const Single& single : kSingles) {
        if (c == single.lower) {
            return static_cast<char16_t>(single.upper);
        }
    }
    return unit;
}

std::u16string Upcase(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) {
        c = UpcaseUnit(c);
    }
    return out;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
    // One unit maps to one unit, so different lengths cannot match; the loop also relies on this
    // check when it indexes b by a's size.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpcaseUnit(a[i]) != UpcaseUnit(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace kyt::hostreg
