// Text conversions of the host machine's engines: code page 936 and UTF-8 <-> UTF-16.
// Characters that cannot be converted become '?', as with Windows' default character.
#pragma once

#include <string>
#include <string_view>

namespace kyt::host {

std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kyt::host
