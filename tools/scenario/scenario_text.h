// The runner's text boundary: scenario files are UTF-8, the core speaks code
// page 936 and takes image paths as UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kyt::tool::scenario {

std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
std::u16string Utf8ToUtf16(std::string_view utf8);
// Code page 936 whatever the machine's ANSI page.
std::u16string AnsiToUtf16(std::string_view ansi);

}  // namespace kyt::tool::scenario
