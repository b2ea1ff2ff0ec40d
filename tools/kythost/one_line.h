// A text shown on one output line: line ends, tabs and other control bytes become "\r",
// "\n", "\t" and "\xHH"; everything else (backslashes of paths included) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace kyt::kythost {

std::string OneLine(std::string_view text);

}  // namespace kyt::kythost
