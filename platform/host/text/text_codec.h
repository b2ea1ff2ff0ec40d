// Text conversions of the host machine, for the seam and the engines alike: 8-bit code
// pages (936 as Windows maps it) and UTF-8 <-> UTF-16. Characters that cannot be
// converted become '?', as with Windows' default character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyt::host {

// A code page through iconv's "CP<n>"; 936 adds what Windows maps beyond iconv's GBK
// table (cp936_windows.h). An unrepresentable code point (a surrogate pair counts once)
// becomes one '?', an invalid byte sequence one '?' per byte. False only when the code
// page is unknown.
bool CodePageToUtf16(std::uint32_t codePage, std::string_view text, std::u16string& out);
bool Utf16ToCodePage(std::uint32_t codePage, std::u16string_view text, std::string& out);

// Code page 936, the host machine's ANSI code page.
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);

// Here each invalid unit becomes '?' (the seam's platform/utf8.h gives U+FFFD instead).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kyt::host
