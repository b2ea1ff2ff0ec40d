// One-line fields for the host machine's record files: "\\", "\r", "\n", "\t" and
// "\xHH" (other control bytes) escaped, so a field never holds a tab or a line end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

void AppendEscaped(std::string& out, std::string_view text);
// False for a broken escape.
bool Unescape(std::string_view text, std::string& out);
// Splits at tabs into exactly `count` fields, the last taking the rest.
bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields);

}  // namespace kyt::os::host
