// Counted strings and the byte-string helpers every driver check uses. All
// comparisons fold ASCII letters only and compare every other byte exactly.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"

namespace kyt::core {

// Same layout as the kernel's ANSI_STRING.
struct CountedString {
    uint16_t length;
    uint16_t capacity;
    char* buffer;
};

inline Text View(const CountedString& s) {
    return Text{s.buffer, s.length};
}

// Requested size n gives capacity n + 6, zero-filled, length 0 (so an owned
// string is always followed by a zero byte). False on allocation failure or
// when n + 6 does not fit the 16-bit capacity.
bool CreateOwnedString(KernelServices& services, CountedString* s, uint16_t requested);
void ReleaseOwnedString(KernelServices& services, CountedString* s);

// RtlCopyString / RtlAppendStringToString semantics on an owned string: a copy
// is cut at the capacity, an append that does not fit entirely is not made.
void CopyString(CountedString* to, Text from);
bool AppendString(CountedString* to, Text from);

// Inline: the matcher and the marker-file search fold every path byte.
constexpr uint8_t FoldByte(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}
bool EqualText(Text a, Text b);  // same length, equal ignoring ASCII case

// How exception texts meet paths: ASCII letters folded, as Windows names compare, or
// byte for byte, for a platform whose names are case-sensitive (the host's Linux
// names). Rule paths always fold: a task that also covers other spellings protects more.
enum class TextCase : uint8_t { kFoldAscii = 0, kExact = 1 };

// Finds the first occurrence of needle; an empty needle is found at 0.
bool FindText(Text haystack, Text needle, int32_t* position);
bool FindTextCased(Text haystack, Text needle, TextCase textCase, int32_t* position);
bool StartsWith(Text text, Text prefix);
bool EndsWith(Text text, Text suffix);
int32_t CountParts(Text text, Text separator);

struct PieceList {
    CountedString* pieces;
    int32_t count;
};

// Splits at every separator, dropping empty pieces. False (no pieces) when the
// text is shorter than the separator, its length is 0xFFFF or memory runs out.
bool SplitPath(KernelServices& services, Text text, Text separator, PieceList* out);
void ReleasePieces(KernelServices& services, PieceList* list);

}  // namespace kyt::core
