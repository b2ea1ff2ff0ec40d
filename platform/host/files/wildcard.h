// Windows file-name wildcards: "*" any run, "?" one character, letter case ignored
// for ASCII; "*.*" matches every name, with or without a dot.
#pragma once

#include <string_view>

namespace kyt::os::host {

bool MatchesWildcard(std::u16string_view mask, std::u16string_view name);

}  // namespace kyt::os::host
