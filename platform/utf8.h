// UTF-8 <-> UTF-16 as plain code, identical on both builds: invalid UTF-8 (per
// maximal subpart) and unpaired surrogates become U+FFFD, as Windows converts them.
#pragma once

#include <string>
#include <string_view>

namespace kyt::os {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kyt::os
