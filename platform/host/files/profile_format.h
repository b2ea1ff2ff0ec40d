// Profile-file rules as Windows applies them, over the lines of a file in UTF-16
// (terminators removed): "[section]" headers, "key=value" lines, names compared
// ignoring ASCII letter case with surrounding blanks trimmed, values trimmed and
// stripped of one pair of enclosing quotes, ";" lines ignored. The first matching
// section and key win.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

std::optional<std::u16string> FindProfileValue(const std::vector<std::u16string>& lines,
                                               std::u16string_view section,
                                               std::u16string_view key);

// Where WriteString puts "key=value": replace line `index`, or insert before it
// (after the section's last entry), or append "[section]" and the entry at the end.
struct ProfileEdit {
    enum Kind { kReplace, kInsert, kAppendSection } kind = kAppendSection;
    std::size_t index = 0;
};
ProfileEdit PlanProfileWrite(const std::vector<std::u16string>& lines, std::u16string_view section,
                             std::u16string_view key);

// Trailing blanks removed, as Windows treats a default value.
std::u16string TrimDefault(std::u16string_view fallback);

}  // namespace kyt::os::host
