#include "driver/core/record_fit.h"

namespace kyt::core {
namespace {

bool LeadByte(char c) {
    const uint8_t byte = static_cast<uint8_t>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

// The longest beginning of `text` of at most `limit` bytes that ends between characters.
Text Beginning(Text text, size_t limit) {
    size_t end = 0;
    while (end < text.length) {
        const size_t step = LeadByte(text.bytes[end]) && end + 1 < text.length ? 2u : 1u;
        if (end + step > limit)
            break;
        end += step;
    }
    return Text{text.bytes, static_cast<uint16_t>(end)};
}

// The longest end of `text` of at most `limit` bytes that starts at a character; the
// characters are found from the text's start, as a double-byte character's second byte
// may look like a first.
Text Ending(Text text, size_t limit) {
    size_t start = 0;
    while (start < text.length && text.length - start > limit)
        start += LeadByte(text.bytes[start]) ? 2u : 1u;
    if (start > text.length)
        start = text.length;
    return Text{text.bytes + start, static_cast<uint16_t>(text.length - start)};
}

// A field's length, or more than any room when only its ends are known.
size_t Need(RecordField field, size_t room) {
    return field.ends ? room + 1 : field.head.length;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The first and last `units` units converted apart, never parting a surrogate pair.
bool ConvertEnds(KernelServices& s, WideText wide, char* block, uint32_t blockBytes,
                 RecordField* field) {
    const uint32_t half = blockBytes / 2;
    const uint32_t units = half / 2;  // a unit takes at most two bytes in code page 936
    if (wide.length <= 2 * units)
        return false;  // not too long: it cannot be converted at all
    WideText first{wide.units, units};
    if (IsHighSurrogate(first.units[first.length - 1]))
        --first.length;
    WideText last{wide.units + wide.length - units, units};
    if (IsLowSurrogate(last.units[0])) {
        ++last.units;
        --last.length;
    }
    uint32_t headLength = 0;
    uint32_t tailLength = 0;
    if (!s.WideToAnsi(first, block, half, &headLength) ||
        !s.WideToAnsi(last, block + half, half, &tailLength) || headLength > half ||
        tailLength > half) {
        return false;
    }
    *field = RecordField{Text{block, static_cast<uint16_t>(headLength)},
                         Text{block + half, static_cast<uint16_t>(tailLength)}, true};
    return true;
}

}  // namespace

FittedField FitField(RecordField field, size_t budget) {
    if (!field.ends && field.head.length <= budget)
        return FittedField{field.head, Text{nullptr, 0}, false};
    const size_t room = budget - kCutMarkerLength;
    const Text head = Beginning(field.head, room / 2);
    const Text tail = Ending(field.ends ? field.tail : field.head, room - head.length);
    return FittedField{head, tail, true};
}

void ShareRoom(size_t room, RecordField image, RecordField path, size_t* imageBudget,
               size_t* pathBudget) {
    const size_t half = room / 2;
    const size_t imageNeed = Need(image, room);
    const size_t pathNeed = Need(path, room);
    if (imageNeed + pathNeed <= room) {
        *imageBudget = imageNeed;
        *pathBudget = pathNeed;
    } else if (imageNeed <= half) {
        *imageBudget = imageNeed;
        *pathBudget = room - imageNeed;
    } else if (pathNeed <= room - half) {
        *pathBudget = pathNeed;
        *imageBudget = room - pathNeed;
    } else {
        *imageBudget = half;
        *pathBudget = room - half;
    }
}

bool ImagePathField(KernelServices& s, uintptr_t processId, char* block, uint32_t blockBytes,
                    RecordField* field) {
    WideText wide{};
    if (!s.GetProcessImagePath(processId, &wide))
        return false;
    uint32_t length = 0;
    bool had = s.WideToAnsi(wide, block, blockBytes, &length) && length <= blockBytes;
    if (had)
        *field = RecordField{Text{block, static_cast<uint16_t>(length)}, Text{nullptr, 0}, false};
    else
        had = ConvertEnds(s, wide, block, blockBytes, field);
    s.ReleaseProcessImagePath(&wide);
    return had;
}

}  // namespace kyt::core
