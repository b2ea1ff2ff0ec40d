#include "driver/core/text.h"

#include "driver/core/bytes.h"

namespace kyt::core {

// Clears the fields before anything can fail, so a string whose creation failed can still be
// passed to ReleaseOwnedString. A buffer already held in s would be lost, so it has to be released
// first.
bool CreateOwnedString(KernelServices& services, CountedString* s, uint16_t requested) {
    s->length = 0;
    s->capacity = 0;
    s->buffer = nullptr;
    // The capacity is 16 bits; keep room for at least one zero after the text.
    if (requested > 0xFFFE)
        return false;
    // A request of 4 gives 10. The largest request, 0xFFFE, would give 0x10004; it is cut to
    // 0xFFFF, which still leaves one byte after the text.
    uint32_t capacity = static_cast<uint32_t>(requested) + 6u;
    if (capacity > 0xFFFF)
        capacity = 0xFFFF;
    void* block = services.Allocate(PoolType::kNonPaged, capacity, kStringPoolTag);
    if (block == nullptr)
        return false;
    // CopyString and AppendString write no terminator; the zero after a text comes from this fill.
    FillZero(block, capacity);
    s->buffer = static_cast<char*>(block);
    s->capacity = static_cast<uint16_t>(capacity);
    return true;
}

// Clearing the fields makes a second release a no-op instead of a double free.
void ReleaseOwnedString(KernelServices& services, CountedString* s) {
    if (s->buffer == nullptr)
        return;
    services.Free(s->buffer, kStringPoolTag);
    s->buffer = nullptr;
    s->length = 0;
    s->capacity = 0;
}

// Overwrites from the start and cuts at the capacity. A text that fills the capacity has no zero
// byte after it.
void CopyString(CountedString* to, Text from) {
    uint16_t n = from.length < to->capacity ? from.length : to->capacity;
    CopyBytes(to->buffer, from.bytes, n);
    to->length = n;
}

bool AppendString(CountedString* to, Text from) {
    // Added in 32 bits: a 16-bit sum of two long lengths could wrap to a small number and seem to
    // fit.
    uint32_t needed = static_cast<uint32_t>(to->length) + from.length;
    if (needed > to->capacity)
        return false;
    CopyBytes(to->buffer + to->length, from.bytes, from.length);
    to->length = static_cast<uint16_t>(needed);
    return true;
}

static bool EqualBytes(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (FoldByte(static_cast<uint8_t>(a[i])) != FoldByte(static_cast<uint8_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool EqualText(Text a, Text b) {
    return a.length == b.length && EqualBytes(a.bytes, b.bytes, a.length);
}

static bool EqualExactBytes(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// One loop per letter case, each with its compare inlined.
template <bool kExact>
static bool FindIn(Text haystack, Text needle, int32_t* position) {
    *position = 0;
    if (needle.length > haystack.length)
        return false;
    int32_t last = static_cast<int32_t>(haystack.length) - static_cast<int32_t>(needle.length);
    for (int32_t i = 0; i <= last; ++i) {
        bool equal = kExact ? EqualExactBytes(haystack.bytes + i, needle.bytes, needle.length)
                            : EqualBytes(haystack.bytes + i, needle.bytes, needle.length);
        if (equal) {
            *position = i;
            return true;
        }
    }
    return false;
}

bool FindText(Text haystack, Text needle, int32_t* position) {
    return FindIn<false>(haystack, needle, position);
}

bool FindTextCased(Text haystack, Text needle, TextCase textCase, int32_t* position) {
    if (textCase == TextCase::kExact)
        return FindIn<true>(haystack, needle, position);
    return FindIn<false>(haystack, needle, position);
}

// Compared at the start only: a search of the whole text costs a rule check per byte.
bool StartsWith(Text text, Text prefix) {
    return prefix.length <= text.length && EqualBytes(text.bytes, prefix.bytes, prefix.length);
}

bool EndsWith(Text text, Text suffix) {
    if (text.length < suffix.length)
        return false;
    if (suffix.length == 0)
        return true;
    return EqualBytes(text.bytes + (text.length - suffix.length), suffix.bytes, suffix.length);
}

// A lead byte of code page 936: the byte after it belongs to the same character, and
// may be 5C ("\") as in 嘰 (87 5C) without being a separator.
static bool IsLeadByte(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

// Offset of the next separator at or after from, or -1. A one-byte ASCII separator is
// found between characters only; a text is always scanned from a character's start.
static int32_t NextSeparator(Text text, Text separator, int32_t from) {
    const int32_t length = static_cast<int32_t>(text.length);
    if (separator.length == 1 && static_cast<uint8_t>(separator.bytes[0]) < 0x80) {
        for (int32_t i = from; i < length; ++i) {
            const uint8_t b = static_cast<uint8_t>(text.bytes[i]);
            if (b == static_cast<uint8_t>(separator.bytes[0]))
                return i;
            if (IsLeadByte(b))
                ++i;
        }
        return -1;
    }
    Text rest{text.bytes + from, static_cast<uint16_t>(length - from)};
    int32_t position = 0;
    if (!FindText(rest, separator, &position))
        return -1;
    return from + position;
}

int32_t CountParts(Text text, Text separator) {
    if (EqualText(text, separator))
        return 1;
    if (separator.length == 0)
        return 1;
    int32_t count = 0;
    int32_t from = 0;
    bool endsWithSeparator = false;
    while (from <= static_cast<int32_t>(text.length)) {
        int32_t at = NextSeparator(text, separator, from);
        if (at < 0)
            break;
        ++count;
        from = at + separator.length;
        endsWithSeparator = from == static_cast<int32_t>(text.length);
    }
    return endsWithSeparator ? count : count + 1;
}

static bool AddPiece(KernelServices& services, PieceList* list, const char* bytes, int32_t length) {
    CountedString* piece = &list->pieces[list->count];
    if (!CreateOwnedString(services, piece, static_cast<uint16_t>(length)))
        return false;
    CopyString(piece, Text{bytes, static_cast<uint16_t>(length)});
    // Raised only once the piece is complete, so that count covers just the strings ReleasePieces
    // has to free.
    ++list->count;
    return true;
}

static bool FillPieces(KernelServices& services, Text text, Text separator, PieceList* list,
                       int32_t room) {
    int32_t from = 0;
    // room is the number of slots allocated, so this bound keeps AddPiece inside the array.
    while (list->count < room) {
        int32_t at = NextSeparator(text, separator, from);
        int32_t end = at < 0 ? static_cast<int32_t>(text.length) : at;
        // Two separators in a row, or one at the very start, give end == from; such an empty piece
        // is skipped and uses no slot.
        if (end > from && !AddPiece(services, list, text.bytes + from, end - from))
            return false;
        if (at < 0)
            break;
        from = at + separator.length;
        if (from >= static_cast<int32_t>(text.length))
            break;
    }
    return true;
}

bool SplitPath(KernelServices& services, Text text, Text separator, PieceList* out) {
    out->pieces = nullptr;
    out->count = 0;
    // At 0xFFFF a text without separators would be one piece longer than CreateOwnedString
    // accepts. The empty separator is refused because it could not move the walk forward.
    if (text.length < separator.length || text.length == 0xFFFF || separator.length == 0) {
        return false;
    }
    int32_t room = CountParts(text, separator);
    if (room < 1)
        return false;
    size_t bytes = static_cast<size_t>(room) * sizeof(CountedString);
    void* block = services.Allocate(PoolType::kNonPaged, bytes, kStringPoolTag);
    if (block == nullptr)
        return false;
    FillZero(block, bytes);
    out->pieces = static_cast<CountedString*>(block);
    // On failure the pieces made so far are freed here, so the caller gets an empty list. After
    // success the list block exists even with no pieces in it and still has to be released.
    if (!FillPieces(services, text, separator, out, room)) {
        ReleasePieces(services, out);
        return false;
    }
    return true;
}

void ReleasePieces(KernelServices& services, PieceList* list) {
    if (list->pieces == nullptr)
        return;
    // The strings go first, because their pointers live in the block freed after the loop.
    for (int32_t i = 0; i < list->count; ++i)
        ReleaseOwnedString(services, &list->pieces[i]);
    services.Free(list->pieces, kStringPoolTag);
    list->pieces = nullptr;
    list->count = 0;
}

}  // namespace kyt::core
