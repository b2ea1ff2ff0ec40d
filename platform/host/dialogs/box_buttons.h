// The buttons of a message box style and the names of its answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

// The answers of the style's buttons, left to right; empty for an unknown button type.
std::vector<int> BoxButtons(std::uint32_t style);
// The answer of the default button (MB_DEFBUTTONn); the first button when the style
// names one the box does not have, as Windows does. 0 for an unknown button type.
int DefaultAnswer(std::uint32_t style);
// "ok", "cancel", "abort", "retry", "ignore", "yes", "no", "tryagain", "continue".
std::string AnswerName(int answer);
// A name above (any ASCII case) or a decimal id; 0 when it is neither.
int ParseAnswer(std::string_view text);

}  // namespace kyt::os::host
