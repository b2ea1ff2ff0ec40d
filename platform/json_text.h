// JSON strings for the logs that collectors read: always valid UTF-8, every control
// character escaped, so a value can never break its line or its object.
#pragma once

#include <string>
#include <string_view>

namespace kyt::os {

// Appends `text` as a JSON string with its quotes: '"' and '\' escaped, \b \f \n \r \t
// in their short forms, every other character of U+0000-U+001F, U+007F-U+009F and
// U+2028/U+2029 as \uXXXX; an unpaired surrogate becomes U+FFFD.
void AppendJsonString(std::string& out, std::u16string_view text);

}  // namespace kyt::os
