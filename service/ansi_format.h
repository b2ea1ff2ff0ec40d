// Fills a narrow pattern in code page 936: each "%d" or "%s" takes the next argument in
// turn. No printf is involved, so a value can never act as a format.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kyt {

// A pattern given in UTF-16, converted to code page 936 once per call site.
std::string AnsiPattern(std::u16string_view pattern);

// A placeholder without an argument left stays as it is.
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kyt
